/*
 * Shows the weather switch, the temperature unit and a status line, and keeps them in step with a
 * settings controller and an optional weather service. Both are looked up in the widget tree when
 * the section is reparented or polished, and their changed signals lead to refresh(), which sets
 * every control from what they report. A click writes to the settings or the service first and
 * then refreshes, so the controls show the stored state and not the click.
 */
#include "pages/settings/weather_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/weather_scope.h"

namespace lumenfold {

namespace {

constexpr int kRowGap = 14;
constexpr double kStatusScale = 0.9;

struct StatusText {
  QString text;
  bool error = false;
};

// Off and ok give no text, which makes refresh() hide the line. Pending is the one message that is
// not an error, so it is painted in the muted colour.
std::optional<StatusText> statusText(WeatherStatus status) {
  switch (status) {
    case WeatherStatus::locationDenied:
      return StatusText{QStringLiteral("Location permission was denied, so weather turned itself "
                                       "off. Allow location access, then switch it back on."),
                        true};
    case WeatherStatus::locationOff:
      return StatusText{QStringLiteral("Location services are off — weather can't update."), true};
    case WeatherStatus::fetchFailed:
      return StatusText{QStringLiteral("Couldn't reach the weather service — will retry."), true};
    case WeatherStatus::pending:
      return StatusText{QStringLiteral("Fetching the forecast…"), false};
    case WeatherStatus::off:
    case WeatherStatus::ok:
      break;
  }
  return std::nullopt;
}

// Small wrapped text in the error or the muted colour of the theme on
// screen.
class StatusLine : public QLabel {
 public:
  StatusLine() {
    setObjectName(QStringLiteral("weatherStatus"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(scaledFont(font(), kStatusScale));
  }

  void showStatus(const StatusText& status) {
    error_ = status.error;
    // For tests, which cannot read a painted colour reliably.
    setProperty("error", status.error);
    setText(status.text);
    setVisible(true);
    update();
  }

 protected:
  // The theme is read at each paint, so a new theme needs a repaint and no stored colour. The text
  // is still set on the label, because QLabel works out its wrapped height from it.
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setFont(font());
    p.setPen(t.color(error_ ? t.colors.error : t.colors.onSurfaceVariant));
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
  }

 private:
  bool error_ = false;
};

}  // namespace

WeatherSection::WeatherSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("weatherSection"));
  QVBoxLayout* column = bareColumn(this, kRowGap);
  show_ = new SwitchTile(QStringLiteral("Show weather"),
                         QStringLiteral("Current conditions on Do Now + hourly temps in the "
                                        "schedule; records the weather where you've been (uses "
                                        "your location)"),
                         false);
  column->addWidget(show_);
  // clicked comes from a user's press and not from setChecked(), so refresh() can set the switch
  // without calling flip() again.
  connect(show_->toggle(), &QAbstractButton::clicked, this, &WeatherSection::flip);

  units_ = new QWidget;
  QHBoxLayout* unitsRow = bareRow(units_, 12);
  auto* unitsLabel = new QLabel(QStringLiteral("Temperature units"));
  unitsLabel->setTextFormat(Qt::PlainText);
  unitsRow->addWidget(unitsLabel, 1);
  auto* segments = new QWidget;
  QHBoxLayout* segmentRow = bareRow(segments);
  celsius_ = choiceSegment(QStringLiteral("°C"), QString(), segments);
  fahrenheit_ = choiceSegment(QStringLiteral("°F"), QString(), segments);
  segmentRow->addWidget(celsius_);
  segmentRow->addWidget(fahrenheit_);
  unitsRow->addWidget(segments, 0, Qt::AlignVCenter);
  column->addWidget(units_);
  // "c" and "f" are the stored values. refresh() compares with "f" alone, so any other stored
  // value shows as °C.
  for (auto [segment, unit] : {std::pair{celsius_, "c"}, std::pair{fahrenheit_, "f"}}) {
    connect(segment, &QToolButton::clicked, this, [this, unit] {
      if (settings_) {
        [[maybe_unused]] QCoro::Task<> run = settings_->setWeatherUnits(QString::fromLatin1(unit));
      }
      // Sets both segments from the setting again, since a press may have changed the checked
      // state of the pressed one, for example when the chosen unit is pressed twice.
      refresh();
    });
  }

  status_ = new StatusLine;
  status_->setVisible(false);
  column->addWidget(status_);
}

void WeatherSection::flip(bool on) {
  if (!settings_) return;
  // Switching on goes through the service when there is one; switching off, or having no service,
  // writes the preference directly. The task is not awaited: QCoro starts it at once, and a later
  // result arrives through the changed signals.
  if (on && weather_) {
    [[maybe_unused]] QCoro::Task<> run = weather_->enableFromUserGesture();
  } else {
    [[maybe_unused]] QCoro::Task<> run = settings_->setWeatherEnabled(on);
  }
  refresh();
}

bool WeatherSection::event(QEvent* event) {
  // At a parent change the scopes may not be above the section yet, so the lookup may fail. Polish
  // comes just before the first showing, when the settings have to be there.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  // The chosen segment's colours are the palette's of the moment.
  if (event->type() == QEvent::PaletteChange) refresh();
  return QWidget::event(event);
}

// Connects only where rebind() returns true; connecting on each call would run refresh() several
// times for one change. One refresh() at the end serves both lookups.
void WeatherSection::attach(bool required) {
  bool moved = false;
  if (rebind(settings_, SettingsScope::lookUp(this, required), this)) {
    moved = true;
    if (settings_) connect(settings_, &SettingsController::changed, this, [this] { refresh(); });
  }
  if (rebind(weather_, WeatherScope::maybeOf(this), this)) {
    moved = true;
    if (weather_) connect(weather_, &WeatherService::changed, this, [this] { refresh(); });
  }
  if (moved) refresh();
}

void WeatherSection::refresh() {
  if (!settings_) return;
  const bool on = settings_->weatherEnabled();
  show_->toggle()->setChecked(on);
  units_->setVisible(on);
  const bool fahrenheit = settings_->weatherUnits() == QStringLiteral("f");
  for (QToolButton* segment : {celsius_, fahrenheit_}) {
    const bool chosen = segment == (fahrenheit ? fahrenheit_ : celsius_);
    segment->setChecked(chosen);
    paintSelected(segment, chosen);
  }
  // The cast holds because the constructor puts a StatusLine in status_ and nothing replaces it.
  auto* line = static_cast<StatusLine*>(status_);
  const std::optional<StatusText> status =
      weather_ ? statusText(weather_->status()) : std::nullopt;
  if (status) {
    line->showStatus(*status);
  } else {
    line->setVisible(false);
  }
}

}  // namespace lumenfold
