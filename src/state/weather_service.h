#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

namespace lumenfold {

class AppState;
class SettingsController;

enum class WeatherStatus { off, pending, ok, fetchFailed, locationDenied, locationOff };

// Weather for the device's position and its state as the settings screen
// shows it. For now it switches weather on and follows the switch; the
// forecast itself comes later.
class WeatherService : public QObject {
  Q_OBJECT

 public:
  WeatherService(AppState& state, SettingsController& settings, QObject* parent = nullptr);

  WeatherStatus status() const { return status_; }

  // The user switched weather on: the forecast is on its way before the
  // switch is stored.
  QCoro::Task<> enableFromUserGesture();

 signals:
  void changed();

 protected:
  // Notifies when the status moves.
  void setStatus(WeatherStatus status);

 private:
  void onSettingsChanged();

  AppState& state_;
  QPointer<SettingsController> settings_;
  WeatherStatus status_ = WeatherStatus::off;
  // The switch as last applied.
  bool enabled_;
};

}  // namespace lumenfold
