#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

#include "models/event.h"
#include "models/recurrence.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/share_session.h"
#include "widgets/kit/sync_hold.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/markdown/linkable_text.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class CloudServicesScope;
class EventTasksSection;
class EventTimeFields;
class RemindersSection;
class RecurrenceField;
struct EventDraft;

// The editor of one event on the grid. Its own fields are working copies
// that Save hands to the model; tags, tasks and the other relations act at
// once.
class EventEditDialog : public ModalDialog {
  Q_OBJECT

 public:
  // The content's width; the dialog adds its padding.
  static constexpr int kWidth = 440;

  EventEditDialog(std::shared_ptr<Event> event, bool isNew, QWidget* context);
  ~EventEditDialog() override;

  const std::shared_ptr<Event>& event() const { return event_; }
  bool synced() const { return synced_; }
  bool dateMovable() const { return dateMovable_; }
  bool isHard() const { return isHard_; }
  const QList<Reminder>& reminders() const { return reminders_; }

  QLineEdit* nameField() const { return name_; }
  QPlainTextEdit* notesField() const { return notes_; }
  QLineEdit* locationField() const { return location_; }
  EventTimeFields* timeFields() const { return times_; }
  // Null for a synced event.
  QToolButton* lockButton() const { return lock_; }
  // Null without a source address.
  QToolButton* openSourceButton() const { return openSource_; }
  // The share line; empty while no account is signed in.
  QWidget* shareBox() const { return shareBox_; }
  // The repeat field, or null when a note stands in its place.
  RecurrenceField* repeatField() const { return repeatField_; }
  QLabel* repeatNote() const { return repeatNote_; }
  EventTasksSection* tasksSection() const { return tasks_; }
  RemindersSection* remindersSection() const { return remindersSection_; }
  // Null for a new event.
  QToolButton* moreButton() const { return more_; }
  QPushButton* saveButton() const { return save_; }
  // Null for a new event.
  QPushButton* deleteButton() const { return delete_; }

  // Opens addresses; the desktop's URL handler unless a test sets another.
  void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }

 private:
  QWidget* titleRow(const QString& title);
  QWidget* locationRow();
  void placeMapPin();
  QWidget* repeatSection();
  // Follows the stored event: its share line, and the repeat field gives
  // way to the note once the event is shared.
  void refreshShared();
  void rebuildShare();
  QCoro::Task<> shareEvent();
  void showLock();
  void openSource();
  QCoro::Task<> save();
  // The working copies as the model takes them.
  EventDraft draft() const;
  // The share of the event as the signed-in services know it.
  ShareSession* shares() const;
  std::optional<ShareHead> eventShare() const;
  QCoro::Task<> remove();

  AppState& app_;
  // The signed-in services where the editor was opened, if any.
  QPointer<CloudServicesScope> cloud_;
  std::shared_ptr<Event> event_;
  bool isNew_;
  bool synced_;
  bool dateMovable_;
  QString providerLabel_;
  QString sourceKind_;
  QString seededNotes_;
  bool isHard_;
  QList<Reminder> reminders_;
  Recurrence recurrence_;
  bool isInstance_;
  SyncHold hold_;
  LinkOpener opener_ = desktopLinkOpener();

  QVBoxLayout* column_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  QLineEdit* location_ = nullptr;
  QWidget* mapPin_ = nullptr;
  EventTimeFields* times_ = nullptr;
  QToolButton* lock_ = nullptr;
  QToolButton* openSource_ = nullptr;
  QWidget* shareBox_ = nullptr;
  std::optional<QString> shownShareId_;
  bool shownShareable_ = false;
  QWidget* repeatBox_ = nullptr;
  RecurrenceField* repeatField_ = nullptr;
  QLabel* repeatNote_ = nullptr;
  EventTasksSection* tasks_ = nullptr;
  RemindersSection* remindersSection_ = nullptr;
  QToolButton* more_ = nullptr;
  bool longPressed_ = false;
  QPushButton* save_ = nullptr;
  QPushButton* delete_ = nullptr;
  QueuedBuild refreshLater_{this, [this] { refreshShared(); }};
};

// Opens the editor for an existing event; completes when it closes.
QCoro::Task<> showEventEditDialog(QWidget* context, std::shared_ptr<Event> event);

// Adds a new event on the day, opens the editor on it, and answers the
// saved event; a cancelled one is taken back.
QCoro::Task<std::shared_ptr<Event>> showNewEventDialog(QWidget* context, DateTime day);

// Where a new event on `day` starts: on today, the next quarter hour from
// `now` (midnight after 23:45 is the next day); on any other day, 9:00.
DateTime newEventStart(DateTime day, DateTime now);

}  // namespace lumenfold
