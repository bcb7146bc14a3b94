#include "state/weather_service.h"

#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"

namespace lumenfold {

WeatherService::WeatherService(AppState& state, SettingsController& settings, QObject* parent)
    : QObject(parent), state_(state), settings_(&settings), enabled_(settings.weatherEnabled()) {
  connect(&settings, &SettingsController::changed, this, &WeatherService::onSettingsChanged);
}

QCoro::Task<> WeatherService::enableFromUserGesture() {
  status_ = WeatherStatus::pending;
  emit changed();
  if (settings_) co_await settings_->setWeatherEnabled(true);
}

void WeatherService::setStatus(WeatherStatus status) {
  if (status == status_) return;
  status_ = status;
  emit changed();
}

void WeatherService::onSettingsChanged() {
  // Another preference, such as the unit, only notifies.
  const bool enabled = settings_->weatherEnabled();
  if (enabled != enabled_) {
    enabled_ = enabled;
    if (!enabled) status_ = WeatherStatus::off;
  }
  emit changed();
}

}  // namespace lumenfold
