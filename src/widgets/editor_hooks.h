#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

class Event;
class Task;

// What opens the editors and dialogs that come with their own work. A view
// shows the control that would open one only once it is installed, so
// nothing leads to an empty action. The event editor's hook is
// ScheduleView::eventEditor.
// What the new-task dialog presets: the day, the goal and the chapter the
// task goes to; without any it goes to the backlog.
struct NewTaskPresets {
  std::optional<DateTime> assignedDate{};
  std::optional<QString> goalId{};
  std::optional<QString> chapterId{};
};

struct EditorHooks {
  using TaskEditor = std::function<void(QWidget*, const std::shared_ptr<Task>&)>;
  using EventTags = std::function<void(QWidget*, const std::shared_ptr<Event>&)>;
  using QuickTaskDialog = std::function<void(QWidget*)>;
  using NewTaskDialog = std::function<void(QWidget*, const NewTaskPresets&)>;
  using GoalPage = std::function<void(QWidget*, const QString& goalId)>;

  static TaskEditor& taskEditor();
  // The tag fields of an event, in their "Tags" dialog.
  static EventTags& eventTags();
  // The quick new-task dialog that files the task in the backlog.
  static QuickTaskDialog& quickBacklogTaskDialog();
  // The full new-task dialog.
  static NewTaskDialog& newTaskDialog();
  // The page of one goal.
  static GoalPage& goalPage();
};

// Open the task editor or the new-task dialog through their hooks; without
// one installed they do nothing.
void openTaskEditor(QWidget* context, const std::shared_ptr<Task>& task);
void openNewTaskDialog(QWidget* context, const NewTaskPresets& presets);
void openGoalPage(QWidget* context, const QString& goalId);

}  // namespace lumenfold
