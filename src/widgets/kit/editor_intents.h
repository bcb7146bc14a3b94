#pragma once

#include <QObject>
#include <QWidget>
#include <memory>
#include <optional>

#include "util/date_time.h"
#include "widgets/kit/scope.h"

namespace lumenfold {

class Event;
class Task;

// What the new-task dialog presets: the day, the goal and the chapter the
// task goes to; without any it goes to the backlog.
struct NewTaskPresets {
  std::optional<DateTime> assignedDate{};
  std::optional<QString> goalId{};
  std::optional<QString> chapterId{};
};

// The editors and dialogs that come with their own work, asked for by the
// views below the host that publishes this; the root connects each request
// to what answers it. A view shows the control that would ask only once
// something answers, so nothing leads to an empty action.
class EditorIntents : public QObject {
  Q_OBJECT

 public:
  enum class Kind { taskEditor, eventTags, quickBacklogTask, newTask, goalPage };

  using QObject::QObject;

  bool answers(Kind kind) const;

 signals:
  void taskEditorRequested(QWidget* context, const std::shared_ptr<Task>& task);
  // The tag fields of an event, in their "Tags" dialog.
  void eventTagsRequested(QWidget* context, const std::shared_ptr<Event>& event);
  // The quick new-task dialog that files the task in the backlog.
  void quickBacklogTaskRequested(QWidget* context);
  // The full new-task dialog.
  void newTaskRequested(QWidget* context, const NewTaskPresets& presets);
  // The page of one goal.
  void goalPageRequested(QWidget* context, const QString& goalId);
};

using EditorIntentsScope = Scope<EditorIntents>;

// Whether anything above `from` answers `kind`.
bool offersEditor(const QWidget* from, EditorIntents::Kind kind);

// Ask for an editor or dialog from `context`; nothing happens when nothing
// above it answers.
void openTaskEditor(QWidget* context, const std::shared_ptr<Task>& task);
void openEventTags(QWidget* context, const std::shared_ptr<Event>& event);
void openQuickBacklogTaskDialog(QWidget* context);
void openNewTaskDialog(QWidget* context, const NewTaskPresets& presets);
void openGoalPage(QWidget* context, const QString& goalId);

}  // namespace lumenfold
