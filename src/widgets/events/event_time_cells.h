#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>

#include "util/date_time.h"
#include "util/time_parsing.h"
#include "widgets/events/event_time_rules.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace lumenfold {

class DurationUnitsField;

// The time of day as the widget's locale writes it, without seconds.
QString formatTimeOfDay(const QWidget* context, TimeOfDay time);

// A typed time of day with a clock button. The text commits on Enter and
// when the focus leaves: a time that differs is reported, and the text
// shows the result again, so what does not parse reverts.
class TimeCell : public QWidget {
  Q_OBJECT

 public:
  TimeCell(const QString& label, TimeOfDay time, QWidget* parent = nullptr);

  // "End" and "End +1" name one cell.
  void setLabel(const QString& label);
  // The editor's time; the text follows only when it differs.
  void setTime(TimeOfDay time);
  TimeOfDay time() const { return time_; }

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* pickerButton() const { return picker_; }
  QString label() const;

 signals:
  void changed(lumenfold::TimeOfDay time);
  void pickRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void commit();
  void showTime();

  TimeOfDay time_;
  QLabel* caption_;
  QLineEdit* edit_;
  QToolButton* picker_;
};

// A typed day, MM/DD/YYYY, with its weekday and a calendar button. Commits
// like TimeCell, and also as soon as the date is typed out in full.
class DateCell : public QWidget {
  Q_OBJECT

 public:
  explicit DateCell(DateTime date, QWidget* parent = nullptr);

  void setDate(DateTime date);
  DateTime date() const { return date_; }

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* pickerButton() const { return picker_; }
  QLabel* weekdayLabel() const { return weekday_; }

 signals:
  void changed(lumenfold::DateTime date);
  void pickRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commit();
  void showDate();

  DateTime date_;
  QLineEdit* edit_;
  QLabel* weekday_;
  QToolButton* picker_;
};

// The event editor's day and its start, duration and end, kept consistent
// by EventTimes; the editor reads the working values at Save.
class EventTimeFields : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    DateTime start;
    int minutes = 60;
    bool dateMovable = true;
    // A synced event: shown, never edited.
    bool readOnly = false;
  };

  explicit EventTimeFields(Options options, QWidget* parent = nullptr);

  const EventTimes& times() const { return *times_; }
  // The working start as a moment: the day at the start time.
  DateTime startMoment() const;

  DateCell* dateCell() const { return date_; }
  TimeCell* startCell() const { return start_; }
  DurationUnitsField* durationField() const { return duration_; }
  TimeCell* endCell() const { return end_; }
  // Where the editor puts what stands behind the cells (lock or badge).
  QHBoxLayout* timeRow() const { return timeRow_; }

 signals:
  // Enter in the duration field.
  void durationSubmitted();

 private:
  // Shows the working values in every cell.
  void refresh();
  QCoro::Task<> pickTime(TimeEdge edge);
  QCoro::Task<> pickDate();

  std::unique_ptr<EventTimes> times_;
  DateCell* date_;
  TimeCell* start_;
  DurationUnitsField* duration_;
  TimeCell* end_;
  QHBoxLayout* timeRow_;
};

}  // namespace lumenfold
