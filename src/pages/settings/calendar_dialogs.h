#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "util/date_time.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

#include <QLabel>

class QCheckBox;

namespace lumenfold {

class AppState;
class Calendar;
class SwitchTile;
class ThemeScope;

// A progress circle, turning while shown.
class ProgressCircle : public QWidget {
  Q_OBJECT

 public:
  ProgressCircle(int size, double stroke, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double stroke_;
  int turn_ = 0;
  int timer_ = 0;
  void timerEvent(QTimerEvent* event) override;
};

// Text in the theme's error colour, following a theme change.
class ErrorText : public QLabel {
  Q_OBJECT

 public:
  explicit ErrorText(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void recolor();
  QPointer<ThemeScope> themes_;
};

// What the iCalendar export dialog answers.
struct ExportOptions {
  DateTime rangeStart;  // the first day at midnight
  DateTime rangeEnd;    // the day after the last day at midnight, excluded
  bool softEvents = true;
  bool hardEvents = true;
  bool expandRecurring = false;
  bool chapters = true;
  std::optional<QSet<QString>> tagIds;  // none: every tag
};

// What the task-list export dialog answers; its own record, so that "all
// tags" and cancelling stay apart.
struct TaskListExportChoice {
  std::optional<QSet<QString>> tagIds;
};

// None while no tag is unchecked (all tags); else every mode and label tag
// but the unchecked ones.
std::optional<QSet<QString>> checkedTagIds(const AppState& app, const QSet<QString>& unchecked);

// The subscribe dialog's error line: the exception's text without its first
// "Exception: ".
QString withoutExceptionPrefix(QString text);

// One check-box row per mode tag, then per label tag, under "Include tags";
// nothing at all without tags. A tag missing from `checked` counts as
// checked.
class TagChecklist : public QWidget {
  Q_OBJECT

 public:
  using OnChange = std::function<void(const QString& tagId, bool checked)>;

  TagChecklist(const AppState& app, const QHash<QString, bool>& checked, OnChange onChange,
               QWidget* parent = nullptr);

  // The box of the tag's row, or null.
  QCheckBox* box(const QString& tagId) const { return boxes_.value(tagId); }

 private:
  QHash<QString, QCheckBox*> boxes_;
};

// One calendar an account offers after a provider sign-in.
struct ProviderOffer {
  QString id;
  QString name;
  bool primary = false;
};

// The picker's answer: the picked ids, in the order offered, and the ghost
// flag.
struct ProviderPicks {
  bool ghost = false;
  QStringList ids;
};

// "Choose calendars": which of an account's calendars to subscribe. Those
// already subscribed show checked and locked; primary ones start picked.
class ProviderPickerDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 380;
  static constexpr int kMaxHeight = 460;

  ProviderPickerDialog(QWidget* context, QList<ProviderOffer> offered, QSet<QString> subscribed);

  QCheckBox* box(const QString& id) const { return boxes_.value(id); }
  QCheckBox* ghostBox() const { return ghost_; }
  QPushButton* subscribeButton() const { return subscribe_; }
  ProviderPicks picks() const;

 private:
  QList<ProviderOffer> offered_;
  QSet<QString> picked_;
  QHash<QString, QCheckBox*> boxes_;
  QCheckBox* ghost_ = nullptr;
  QPushButton* subscribe_;
};

QCoro::Task<std::optional<ProviderPicks>> showProviderPicker(QWidget* context,
                                                            QList<ProviderOffer> offered,
                                                            QSet<QString> subscribed);

// Subscribes to a feed through the calendar refresh service; closes itself
// on success, keeps the error in view otherwise.
class SubscribeDialog : public ModalDialog {
  Q_OBJECT

 public:
  explicit SubscribeDialog(QWidget* context);

  QLineEdit* urlField() const { return url_; }
  QLineEdit* nameField() const { return name_; }
  QPushButton* subscribeButton() const { return subscribe_; }
  QPushButton* cancelButton() const { return cancel_; }
  QCheckBox* ghostBox() const { return ghost_; }
  // The error text on show, empty when none.
  QString errorText() const;
  bool busy() const { return busy_; }

  // The calendar made, once the dialog closed after subscribing.
  std::shared_ptr<Calendar> created() const { return created_; }

 private:
  QCoro::Task<> subscribe();
  void setBusy(bool busy);

  QLineEdit* url_;
  QLineEdit* name_;
  QCheckBox* ghost_ = nullptr;
  QLabel* error_;
  QPushButton* subscribe_;
  QPushButton* cancel_;
  QWidget* spinner_;
  bool busy_ = false;
  std::shared_ptr<Calendar> created_;
};

// The iCalendar export's options: the days, what to write, the tags.
class ExportDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = tokens::kDialogWidthSm;

  ExportDialog(QWidget* context, const std::optional<QString>& calendarName);

  QPushButton* rangeButton() const { return rangeButton_; }
  QPushButton* exportButton() const { return export_; }
  SwitchTile* softTile() const { return soft_; }
  SwitchTile* hardTile() const { return hard_; }
  SwitchTile* chaptersTile() const { return chapters_; }
  SwitchTile* expandTile() const { return expand_; }
  TagChecklist* tagChecklist() const { return tags_; }
  std::pair<CalendarDay, CalendarDay> range() const { return {first_, last_}; }

  ExportOptions options() const;

 private:
  QCoro::Task<> pickRange();
  void showRange();
  void updateExport();

  QPointer<AppState> app_;
  CalendarDay first_;
  CalendarDay last_;
  QSet<QString> unchecked_;
  QPushButton* rangeButton_;
  SwitchTile* soft_;
  SwitchTile* hard_;
  SwitchTile* chapters_;
  SwitchTile* expand_;
  TagChecklist* tags_ = nullptr;
  QPushButton* export_;
};

class TaskListExportDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = tokens::kDialogWidthSm;

  TaskListExportDialog(QWidget* context, const std::optional<QString>& calendarName);

  TagChecklist* tagChecklist() const { return tags_; }
  TaskListExportChoice choice() const;

 private:
  QPointer<AppState> app_;
  QSet<QString> unchecked_;
  TagChecklist* tags_ = nullptr;
};

// The first and last days the range picker offers.
inline constexpr CalendarDay kExportFirstDay{2015, 1, 1};
inline constexpr CalendarDay kExportLastDay{2100, 1, 1};

// A range of days between `firstDate` and `lastDate`, both offered; the
// first click picks the start, the next the end. None when cancelled.
QCoro::Task<std::optional<std::pair<CalendarDay, CalendarDay>>> pickDateRange(
    QWidget* context, std::pair<CalendarDay, CalendarDay> initial, CalendarDay firstDate,
    CalendarDay lastDate);

// The dialogs as the calendars page runs them; none when cancelled.
QCoro::Task<std::optional<ExportOptions>> showExportDialog(QWidget* context,
                                                           std::optional<QString> calendarName);
QCoro::Task<std::optional<TaskListExportChoice>> showTaskListExportDialog(
    QWidget* context, std::optional<QString> calendarName);
// The new calendar, or null when the dialog closed without one.
QCoro::Task<std::shared_ptr<Calendar>> showSubscribeDialog(QWidget* context);

}  // namespace lumenfold
