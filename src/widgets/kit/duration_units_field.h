#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <optional>

#include "util/duration_text.h"

class QLabel;
class QToolButton;

namespace lumenfold {

// A duration typed in minutes or, after the unit button, in hours. Every
// value the text parses to is reported in whole minutes, clamped to
// 0..maximum; text that does not parse is left alone and reports nothing.
class DurationUnitsField : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString label;
    int maximum = kMaxDurationMinutes;
    bool readOnly = false;
    // A fixed width in logical pixels.
    std::optional<int> width{};
  };

  DurationUnitsField(int minutes, Options options, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* unitButton() const { return unitButton_; }
  bool hoursMode() const { return hours_; }
  // The duration the editor holds.
  int minutes() const { return minutes_; }

  // Switches to the given unit: the text is rewritten in it and its value
  // reported again. Nothing happens when the unit is already that one.
  void setHoursMode(bool hours);
  // The editor's duration changed elsewhere: the text follows unless it
  // already reads as those minutes, so typing is never rewritten.
  void setMinutes(int minutes);

 signals:
  void minutesChanged(int minutes);
  // Enter in the field.
  void submitted(const QString& text);

 private:
  void onTextEdited(const QString& text);
  void report(int minutes);
  void showUnit();

  Options options_;
  int minutes_;
  bool hours_ = false;
  QLineEdit* edit_;
  QLabel* suffix_;
  QToolButton* unitButton_;
};

}  // namespace lumenfold
