#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace lumenfold {

class SettingsController;
class SwitchTile;
class WeatherService;
enum class WeatherStatus;

// The weather switch, the temperature unit while weather is on, and a line
// on what the weather service is doing. Works without a weather service:
// the switch then writes the preference alone and no line shows.
class WeatherSection : public QWidget {
  Q_OBJECT

 public:
  explicit WeatherSection(QWidget* parent = nullptr);

  // The status line; hidden while there is nothing to say.
  QLabel* statusLine() const { return status_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attach(bool required);
  void refresh();
  void flip(bool on);

  QPointer<SettingsController> settings_;
  QPointer<WeatherService> weather_;
  SwitchTile* show_;
  QWidget* units_;
  QToolButton* celsius_;
  QToolButton* fahrenheit_;
  QLabel* status_;
};

}  // namespace lumenfold
