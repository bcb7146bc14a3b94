#pragma once

#include <QObject>
#include <QWidget>

#include "util/date_time.h"

namespace lumenfold {

class AnalyticsPanel;
class JournalPanel;

// The one day of a reflect screen and the journal and analytics panels that
// show it: the day moves by calendar dates, by the journal's day picker, or
// to a day either panel opens, and both panels follow.
class ReflectDayPanels : public QObject {
  Q_OBJECT

 public:
  // The panels are made without a parent; the host places them.
  explicit ReflectDayPanels(QWidget* host);
  ~ReflectDayPanels() override;

  // A local midnight; today when made.
  DateTime day() const { return day_; }
  void setDay(DateTime day);
  void shiftDay(int days);
  void pickDay();

  JournalPanel* journal() const { return journal_; }
  AnalyticsPanel* analytics() const { return analytics_; }

 private:
  QWidget* host_;
  DateTime day_;
  JournalPanel* journal_;
  AnalyticsPanel* analytics_;
};

// The desktop reflect screen: the journal and the analytics panel side by
// side, both showing the page's one day.
class ReflectionPage : public QWidget {
  Q_OBJECT

 public:
  explicit ReflectionPage(QWidget* parent = nullptr);
  ~ReflectionPage() override;

  ReflectDayPanels& panels() { return *panels_; }

 private:
  ReflectDayPanels* panels_;
};

}  // namespace lumenfold
