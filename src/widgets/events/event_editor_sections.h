#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "models/event.h"
#include "state/commands/command.h"
#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class Task;
class TaskNameAutocomplete;
class Template;
class ThemeScope;

// The pieces of the event editor that act on the model at once (tasks,
// batch link, ghost toggle, "More actions"), and its reminder list, which
// the editor stores on "Save".

// One task or subtask on an event: a check box, the name (struck through
// when done) and a small close button.
class EventTaskRow : public QWidget {
  Q_OBJECT

 public:
  EventTaskRow(const QString& title, bool done, const QString& removeTooltip,
               std::function<void()> onToggle, std::function<void()> onRemove,
               QWidget* parent = nullptr);

  QCheckBox* checkBox() const { return check_; }
  QLabel* titleLabel() const { return title_; }
  QToolButton* removeButton() const { return remove_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void restyle();

  QPointer<ThemeScope> themes_;
  QCheckBox* check_;
  QLabel* title_;
  QToolButton* remove_;
  bool done_;
};

// The tasks of one event, each followed by its subtasks, and the
// "Add task…" field that attaches more. The field lives as long as the
// section, so its text and focus outlast the rebuilds that follow the model.
class EventTasksSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSubtaskIndent = 32;

  // `workingDay` answers the editor's day, which may differ from the
  // event's until it is saved.
  EventTasksSection(std::shared_ptr<Event> event, std::function<DateTime()> workingDay,
                    QWidget* parent = nullptr);

  QLineEdit* addField() const { return field_; }
  TaskNameAutocomplete* suggestions() const { return suggestions_; }
  // The rows on show, tasks and subtasks in order.
  QList<EventTaskRow*> rows() const;

  // The three ways of adding a task, each one undo step "Add task to event".
  void createAndAttach(const QString& text);
  void attachTemplate(const std::shared_ptr<Template>& tmpl);
  void attachExisting(const std::shared_ptr<Task>& task);

  // What the field suggests: the backlog, today's tasks and the working
  // day's, each once and none already on the event.
  std::vector<std::shared_ptr<Task>> attachableTasks(AppState& state) const;
  // Templates that make a single task.
  std::vector<std::shared_ptr<Template>> attachableTemplates(AppState& state) const;

 protected:
  bool event(QEvent* event) override;

 private:
  void attachScopes(bool required);
  void restyle();
  void rebuild();
  // The live event, or none once it is gone.
  std::shared_ptr<Event> liveEvent() const;
  // Makes a task from `input`'s name or template on the working day and
  // attaches it, in one step.
  void attachMade(CommandInput input);
  void added();

  std::shared_ptr<Event> event_;
  std::function<DateTime()> workingDay_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QVBoxLayout* column_;
  QLabel* caption_;
  QWidget* rows_;
  QLineEdit* field_;
  TaskNameAutocomplete* suggestions_;
  QueuedBuild build_;
};

// The offsets a reminder may take, in the order the add menu offers them.
inline constexpr int kReminderOffsets[] = {0, 5, 10, 15, 30, 60, 120, 1440};

// "At start time", "10 min before", "1 hr before" and so on.
QString reminderLabel(int minutesBefore);

// The editor's working copy of the event's reminders, kept sorted; nothing
// reaches the event until the editor saves the list.
class RemindersSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowIndent = 26;

  explicit RemindersSection(QList<Reminder> reminders, QWidget* parent = nullptr);

  const QList<Reminder>& reminders() const { return reminders_; }
  QLabel* headerLabel() const { return header_; }
  QToolButton* addButton() const { return add_; }
  // One per reminder, in order: its label and its close button.
  QList<QWidget*> rows() const;

  void addReminder(int minutesBefore);
  void removeReminder(int minutesBefore);

 signals:
  void changed();

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void restyle();
  void showAddMenu();

  QPointer<ThemeScope> themes_;
  QList<Reminder> reminders_;
  QLabel* bell_;
  QLabel* header_;
  QToolButton* add_;
  QWidget* rows_ = nullptr;
  QVBoxLayout* column_;
};

// "Part of a scheduled batch", and for any but the batch's first event the
// button that unlinks it from the one above or links it back.
class BatchLinkRow : public QWidget {
  Q_OBJECT

 public:
  explicit BatchLinkRow(std::shared_ptr<Event> event, QWidget* parent = nullptr);

  // Null while the event leads its batch.
  QPushButton* linkButton() const { return button_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attachScopes(bool required);
  void refresh();
  void restyle();

  std::shared_ptr<Event> event_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QLabel* icon_;
  QLabel* text_;
  QPushButton* button_ = nullptr;
  QueuedBuild build_;
};

// Ghosts the event or restores it, and says which in a snack bar.
void toggleEventGhostWithNotice(QWidget* context, AppState& state,
                                const std::shared_ptr<Event>& event);

// The editor's "More actions" menu, under the button. The entries that
// leave the editor close it first, through `closeEditor`.
void showEventEditorMenu(QWidget* moreButton, AppState& state,
                         const std::shared_ptr<Event>& event,
                         std::function<void()> closeEditor);

}  // namespace lumenfold
