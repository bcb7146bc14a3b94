#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <array>
#include <optional>
#include <set>

#include "models/recurrence.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumenfold {

// How often a record repeats and when the series ends. Works on its own
// copy of the rule (taken once, from `initial`) and reports the whole new
// rule after every change.
class RecurrenceField : public QWidget {
  Q_OBJECT

 public:
  enum class EndMode { never, onDate, after };

  // `firstDate` is the record's date: the end-date picker offers nothing
  // before it.
  RecurrenceField(const Recurrence& initial, std::optional<DateTime> firstDate,
                  QWidget* parent = nullptr);

  QComboBox* frequencyBox() const { return freqBox_; }
  QComboBox* endModeBox() const { return endModeBox_; }
  QLineEdit* countEdit() const { return countEdit_; }
  QPushButton* untilButton() const { return untilButton_; }
  QToolButton* weekdayChip(int weekday) const { return chips_[weekday - 1]; }
  bool endsRowShown() const;

  // The rule the field shows now.
  Recurrence rule() const;

 signals:
  void changed(const lumenfold::Recurrence& rule);

 private:
  bool repeats() const;
  void refresh();
  void emitRule();
  QCoro::Task<> pickUntil();

  std::optional<DateTime> firstDate_;
  RecurrenceFreq freq_;
  std::set<int> weekdays_;
  std::optional<DateTime> until_;
  int count_;
  EndMode endMode_;

  QComboBox* freqBox_;
  QWidget* chipsRow_;
  std::array<QToolButton*, 7> chips_{};
  QWidget* endsRow_;
  QComboBox* endModeBox_;
  QPushButton* untilButton_;
  QWidget* countBox_;
  QLineEdit* countEdit_;
};

}  // namespace lumenfold
