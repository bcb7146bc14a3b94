#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class DraggableProgress;
class Event;
class Task;
class ThemeScope;

// The running event's note: read until clicked, then edited in place; every
// keystroke is the event's own note, saved quietly. Read-only when the user
// may not edit the event's share or a feed owns the event.
class EventNoteField : public QWidget {
  Q_OBJECT

 public:
  explicit EventNoteField(std::shared_ptr<Event> event, QWidget* parent = nullptr);
  ~EventNoteField() override;

  // The same event again, after a change of the records or a drag preview.
  void setEvent(std::shared_ptr<Event> event);

  bool editing() const { return editor_ != nullptr; }
  bool readOnly() const;
  // Null while reading.
  QPlainTextEdit* editor() const { return editor_; }
  // What the note shows: the event's notes, else its one task's description.
  QString shownText() const;
  void startEditing();

 protected:
  bool event(QEvent* event) override;

 private:
  // Defined with the view.
  struct Parts;
  AppState* model() const;
  void attachScopes();
  void refresh();
  void stopEditing();
  void write(const QString& text);
  void onCheckboxChanged(const QString& text);
  std::shared_ptr<Task> fakeNoteTask(AppState& state) const;

  std::unique_ptr<Parts> parts_;
  std::shared_ptr<Event> event_;
  QPlainTextEdit* editor_ = nullptr;
};

// "Add task": opens a field that makes a task of the typed name, dated
// today, and attaches it to the event; it stays open for the next one.
class AddEventTaskField : public QWidget {
  Q_OBJECT

 public:
  explicit AddEventTaskField(std::shared_ptr<Event> event, QWidget* parent = nullptr);
  ~AddEventTaskField() override;

  void setEvent(std::shared_ptr<Event> event);

  bool isOpen() const;
  QPushButton* openButton() const { return openButton_; }
  QLineEdit* field() const { return field_; }

  // Today's tasks, then the backlog, without subtasks, completed tasks and
  // tasks already on the event, each once.
  std::vector<std::shared_ptr<Task>> pool(AppState& state) const;
  // One "Add task to event" step; a backlog task is also dated today.
  void attachExisting(const std::shared_ptr<Task>& task);
  void createAndAttach();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppState* model() const;
  void attachTheme();
  void setOpen(bool open);
  void restyle();
  // Clears the field and keeps it ready for the next task.
  void ready();

  std::shared_ptr<Event> event_;
  QPushButton* openButton_;
  QLineEdit* field_;
  QPointer<ThemeScope> themes_;
  bool open_ = false;
};

// One running event on the Now panel: name, time, labels and progress, "End
// event now" for a soft event whose tasks are done, the note, the tasks with
// their subtasks, and "Add task". Record changes rebuild all but the note
// and the add-task field, which keep what is being typed.
class CurrentEventView : public QWidget {
  Q_OBJECT

 public:
  // `headerTrailing` (may be null) goes to the right end of the "NOW" row
  // and is owned by the view from then on.
  CurrentEventView(std::shared_ptr<Event> event, DateTime now, bool showHeader,
                   QWidget* headerTrailing, QWidget* parent = nullptr);
  ~CurrentEventView() override;

  // The panel's tick: the progress follows; nothing is rebuilt.
  void setNow(DateTime now);
  // The same event (by id) with a drag preview or a change applied.
  void setEvent(std::shared_ptr<Event> event);
  // The "NOW" row comes and goes as other events start and end beside
  // this one; what is being typed stays.
  void setShowHeader(bool show);

  const std::shared_ptr<Event>& currentEvent() const { return event_; }
  DraggableProgress* progress() const { return progress_; }
  EventNoteField* noteField() const { return note_; }
  AddEventTaskField* addTaskField() const { return addTask_; }

 protected:
  bool event(QEvent* event) override;

 private:
  // What the rebuilt parts show of the event; a change rebuilds them.
  struct Look {
    QString name;
    QString location;
    QStringList labelIds;
    QStringList taskIds;
    bool isHard = false;
    bool operator==(const Look&) const = default;
  };
  static Look lookOf(const Event& event);

  void attachScopes(bool required);
  void rebuild();
  void restyle();
  QWidget* buildTop(AppState& app);
  QWidget* buildEnd(AppState& app);
  QWidget* buildTasks(AppState& app);
  QString timeText() const;

  std::shared_ptr<Event> event_;
  DateTime now_;
  bool showHeader_;
  Look shownLook_;
  QVBoxLayout* column_ = nullptr;
  QWidget* headerBox_ = nullptr;
  QLabel* nowLabel_ = nullptr;
  QLabel* time_ = nullptr;
  QWidget* top_ = nullptr;
  QWidget* end_ = nullptr;
  QWidget* tasks_ = nullptr;
  QPointer<QWidget> headerTrailing_;
  QueuedBuild build_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  DraggableProgress* progress_ = nullptr;
  EventNoteField* note_ = nullptr;
  AddEventTaskField* addTask_ = nullptr;
};

}  // namespace lumenfold
