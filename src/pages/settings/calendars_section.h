#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "state/calendar_refresh/calendar_refresh_service.h"
#include "util/date_time.h"
#include "widgets/kit/file_save_io.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class Calendar;
class ProgressCircle;

// "just now", "5m ago", "23h ago", "2d ago": how long ago `then` was.
QString calendarAge(DateTime now, DateTime then);

// The line under a calendar's name: its events, and for a subscription when
// it was last fetched and, for a provider calendar, where its credential
// lives.
QString calendarStatusLine(const Calendar& calendar, DateTime now,
                           std::optional<GoogleConnection> connection = std::nullopt,
                           const QString& account = {});

// One calendar's row: the enabled box, the name with its source mark, the
// status or error line, and the menu button, or a progress circle while
// the calendar is being refreshed.
class CalendarTile : public QWidget {
  Q_OBJECT

 public:
  CalendarTile(std::shared_ptr<Calendar> calendar, CalendarRefreshService* service,
               QWidget* parent = nullptr);

  const std::shared_ptr<Calendar>& calendar() const { return calendar_; }
  QCheckBox* enabledBox() const { return enabled_; }
  QToolButton* menuButton() const { return menu_; }
  QString subtitle() const;
  bool showsError() const { return showsError_; }
  bool showsProgress() const;

  // Rebuilds the texts from the calendar and the refresh service.
  void refresh();

 protected:
  bool event(QEvent* event) override;

 private:
  void openMenu();

  std::shared_ptr<Calendar> calendar_;
  QPointer<CalendarRefreshService> refresh_;
  QCheckBox* enabled_;
  QLabel* title_;
  QLabel* mark_;
  QLabel* status_;
  QLabel* error_;
  QToolButton* menu_;
  ProgressCircle* progress_;
  bool showsError_ = false;
};

// The Calendars page: import and export actions, subscribing to a feed,
// and every calendar with its state and menu. Rebuilds its list whenever
// the calendars change.
class CalendarsSection : public QWidget {
  Q_OBJECT

 public:
  explicit CalendarsSection(QWidget* parent = nullptr);

  QPushButton* button(const QString& text) const;
  // The note under a provider's connect button while the build has no
  // client for it; null otherwise.
  QLabel* notConfiguredNote(const QString& kind) const;
  QList<CalendarTile*> tiles() const;
  CalendarTile* tile(const QString& calendarName) const;
  // "No imported calendars." when it shows, else null.
  QLabel* emptyText() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void attach(bool required);
  void rebuild();
  void retint();
  void showConfiguration();

  QPointer<AppState> app_;
  QPointer<CalendarRefreshService> refresh_;
  QList<QPushButton*> buttons_;
  QVBoxLayout* list_;
  QLabel* empty_ = nullptr;
  QHash<QString, QLabel*> notConfigured_;
};

// The flows the page and its menus run.
QCoro::Task<> exportIcsFlow(QWidget* context, std::shared_ptr<Calendar> calendar);
QCoro::Task<> exportTaskListFlow(QWidget* context, std::shared_ptr<Calendar> calendar);

}  // namespace lumenfold
