/*
 * Builds the context menu of a task card and carries out what the user picks in it.
 * showTaskCardMenu settles the selection, fixes the clicked task, the targets and the day in one
 * TaskMenuOpening, and passes that to taskMenuEntries, which decides which entries to offer. The
 * actions hold the opening through a shared pointer to const, so it outlives the menu itself and
 * stays the same for submenus and dialogs. Many of them end in runOnTargets, which issues a
 * command on the targets. The card and the app state are held weakly, so code that runs later,
 * above all after a co_await, has to test them again.
 */
#include "widgets/tasks/task_menus.h"

#include <QPointer>
#include <algorithm>

#include "models/goal.h"
#include "models/recurrence.h"
#include "state/app_state/app_state.h"
#include "state/services/task/task_service.h"
#include "util/dates.h"
#include "widgets/dialogs/template_edit_dialog.h"
#include "widgets/events/event_menus.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/undo_shortcuts.h"
#include "widgets/tasks/batch_stack.h"

namespace lumenfold {
namespace {

// What one opening of the menu acts on, fixed when it opens: entries chosen
// later (submenus, dialogs) still see these values.
struct TaskMenuOpening {
  // Turns null when the card is destroyed, for example by a rebuild while a submenu or dialog is
  // open.
  QPointer<QWidget> context;
  QPointer<AppState> state;
  // The clicked task. It supplies the starting dates, the marks in the submenus and the direction
  // of complete and archive, even when there are several targets.
  std::shared_ptr<Task> task;
  QPoint position;
  // What the commands act on. The list is fixed, but its tasks are shared objects, so their fields
  // are read as they are at the time of use.
  TaskList targets;
  bool multi = false;
  DateTime today;
  std::vector<std::shared_ptr<Tag>> modeTags;
  std::vector<std::shared_ptr<Tag>> labelTags;
  // True when the clicked task was incomplete at opening. A mixed selection follows that one task:
  // all targets are sent the same direction.
  bool completing = false;

  int n() const { return static_cast<int>(targets.size()); }
  // The singular label, or `prefix` n `suffix` for several targets.
  QString counted(const QString& single, const QString& prefix, const QString& suffix) const {
    // With three targets, "Complete", "Complete " and " tasks" give "Complete 3 tasks"; with one
    // target the result is plain "Complete". The prefix and suffix must bring their own spaces.
    return multi ? prefix + QString::number(n()) + suffix : single;
  }
  // One matching target is enough; an empty target list gives false.
  bool any(const std::function<bool(const Task&)>& test) const {
    return std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return test(*t); });
  }
};

using Opening = std::shared_ptr<const TaskMenuOpening>;

// At the main menu's position, once it has closed; not when its card went.
void showSubmenu(const Opening& menu, ContextMenuSlots entries) {
  if (menu->context) showCardContextMenu(menu->context, menu->position, std::move(entries));
}

// Runs the command over the menu's targets, with what else `input` holds.
void runOnTargets(const Opening& menu, const QString& id, CommandInput input = {}) {
  // The one place that checks the app state for these commands, so callers that do nothing else
  // with it need no test of their own. The result of the command is dropped; batchTogether calls
  // runCommand itself because it needs the notice.
  if (!menu->state) return;
  input.tasks = menu->targets;
  runCommand(*menu->state, id, input);
}

// An empty `day` stands for the backlog.
void moveAllTo(const Opening& menu, std::optional<DateTime> day) {
  runOnTargets(menu, cmd::moveTasksToDay, {.when = day});
}

// Takes the opening by value: the coroutine keeps its own reference, since the lambda that started
// it may be gone before the picker closes.
QCoro::Task<> pickMoveDate(Opening menu) {
  if (!menu->context) co_return;
  // Starts at the clicked task's day, or at today when it has none; other targets with different
  // days don't affect it.
  const std::optional<CalendarDay> day =
      co_await pickPlanningDate(menu->context, menu->task->assignedDate.value_or(menu->today));
  // The wait may have outlasted the app state, and closing without a choice gives no day; either
  // way nothing is changed.
  if (!day || !menu->state) co_return;
  moveAllTo(menu, day->toLocalMidnight());
}

QCoro::Task<> pickDueDate(Opening menu) {
  if (!menu->context) co_return;
  const std::optional<CalendarDay> day =
      co_await pickPlanningDate(menu->context, menu->task->dueDate.value_or(menu->today));
  if (!day) co_return;
  // No state test is needed after the wait, as runOnTargets makes it.
  runOnTargets(menu, cmd::setTasksDue, {.when = day->toLocalMidnight()});
}

void completeAll(const Opening& menu) {
  runOnTargets(menu, cmd::completeTasks, {.flag = menu->completing});
}

void moveMenu(const Opening& menu) {
  // "Tomorrow" counts from the day fixed at opening. A menu opened on 31 March at 23:59 still
  // moves to 1 April when the entry is chosen after midnight.
  ContextMenuSlots entries{
      ContextMenuEntry{QStringLiteral("Today"), [menu] { moveAllTo(menu, menu->today); }},
      ContextMenuEntry{QStringLiteral("Tomorrow"),
                       [menu] { moveAllTo(menu, menu->today.addDays(1)); }},
      ContextMenuEntry{QStringLiteral("Pick date…"), [menu] { pickMoveDate(menu); }},
      ContextMenuEntry{QStringLiteral("Backlog"), [menu] { moveAllTo(menu, std::nullopt); }},
  };
  showSubmenu(menu, std::move(entries));
}

void duplicateMenu(const Opening& menu) {
  // The flag carries the choice between the two entries: true for today, false for the backlog.
  const auto duplicate = [menu](bool datedToday) {
    runOnTargets(menu, cmd::duplicateTasks, {.flag = datedToday});
  };
  ContextMenuSlots entries{
      ContextMenuEntry{QStringLiteral("Today"), [duplicate] { duplicate(true); }},
      ContextMenuEntry{QStringLiteral("Backlog"), [duplicate] { duplicate(false); }},
  };
  showSubmenu(menu, std::move(entries));
}

void modeMenu(const Opening& menu) {
  const auto setMode = [menu](std::optional<QString> modeId) {
    runOnTargets(menu, cmd::setTasksMode, {.ref = modeId});
  };
  // Read only while the entries are built; the actions capture the ids by value and don't depend
  // on this reference.
  const std::optional<QString>& current = menu->task->modeId;
  ContextMenuSlots entries;
  for (const std::shared_ptr<Tag>& tag : menu->modeTags) {
    // The last argument marks the mode the task has now. With several targets no entry is marked,
    // since their modes may differ.
    entries.push_back(ContextMenuEntry{tag->name, [setMode, id = tag->id] { setMode(id); },
                                       QIcon(), true, !menu->multi && current == tag->id});
  }
  // Sends an empty ref, which takes the mode away; marked when a single target has no mode.
  entries.push_back(ContextMenuEntry{QStringLiteral("None"), [setMode] { setMode(std::nullopt); },
                                     QIcon(), true, !menu->multi && !current});
  showSubmenu(menu, std::move(entries));
}

// A label carried twice reads as its name followed by " ×2"; zero or one gives the bare name.
QString labelEntryText(const Tag& tag, qsizetype count) {
  if (count <= 1) return tag.name;
  return tag.name + QStringLiteral(" ×") + QString::number(count);
}

void labelMenu(const Opening& menu) {
  ContextMenuSlots entries;
  for (const std::shared_ptr<Tag>& tag : menu->labelTags) {
    // A label id can occur more than once on a task, so this is a count and not a yes or no.
    // Several targets count as 0, which leaves the names plain and unmarked.
    const qsizetype count = menu->multi ? 0 : menu->task->labelIds.count(tag->id);
    entries.push_back(ContextMenuEntry{
        labelEntryText(*tag, count),
        // Not a toggle: a label already there is added again.
        [menu, id = tag->id] { runOnTargets(menu, cmd::addTasksLabel, {.ref = id}); },
        QIcon(), true, count > 0});
  }
  showSubmenu(menu, std::move(entries));
}

void clearDependencies(const Opening& menu) { runOnTargets(menu, cmd::clearTaskDependencies); }

QCoro::Task<> batchTogether(Opening menu) {
  if (!menu->context) co_return;
  QCoro::Task<std::optional<int>> asking = promptBatchGap(
      menu->context, QStringLiteral("Batch ") + QString::number(menu->n()) + QStringLiteral(" tasks"),
      {.body = QStringLiteral("They become one stitched card, chained top to bottom in the "
                              "selected order. The gap applies at each new seam."),
       .confirmLabel = QStringLiteral("Batch"),
       .initial = 0});
  const std::optional<int> minutes = co_await asking;
  // Tests whether there is an answer, not its value: a gap of 0 minutes, the initial one, goes
  // through.
  if (!minutes || !stillOnScreen(menu->context) || !menu->state) co_return;
  // The command can refuse the batch and says why in its notice, which is shown below.
  const std::optional<QString> refusal =
      runCommand(*menu->state, cmd::batchTasks, {.tasks = menu->targets, .number = *minutes})
          .notice;
  // Checked a second time because the command has run since the last test and the card may have
  // been replaced by its effects.
  if (refusal && stillOnScreen(menu->context))
    showFreshSnackBar(SnackBarMessenger::maybeOf(menu->context), *refusal,
                      SnackBarMessenger::kDefaultDuration);
}

QCoro::Task<> assignToGoal(Opening menu) {
  if (!menu->context || !menu->state) co_return;
  // Goals the clicked task may not join are offered dimmed.
  const GoalEligible eligible = [state = menu->state, task = menu->task](const Goal& goal) {
    // Looks the goal up again by id, so one deleted while the picker is open is no longer
    // eligible. The state is captured weakly for the same reason.
    const std::shared_ptr<Goal> live = state ? state->goalById(goal.id) : nullptr;
    return live && state->canAssignTaskToGoal(task, live);
  };
  const std::shared_ptr<Goal> goal = co_await showGoalPickerDialog(
      menu->context, *menu->state,
      menu->counted(QStringLiteral("Assign to goal"), QStringLiteral("Assign "),
                    QStringLiteral(" tasks to goal")),
      eligible);
  if (!goal || !stillOnScreen(menu->context) || !menu->state) co_return;
  assignTasksToGoal(menu->context, *menu->state, menu->targets, goal);
}

// Builds the entries from the opening as it stands now. Empty slots separate the groups. `icon`
// and the theme references are used only during this call, while the actions capture `menu` by
// value because they run after it has returned.
ContextMenuSlots taskMenuEntries(const Opening& menu) {
  const Theme& theme = ThemeScope::of(menu->context);
  const QColor ink = theme.color(theme.colors.onSurfaceVariant);
  const auto icon = [&](Glyph glyph) { return glyphIcon(glyph, ink); };
  const Task& task = *menu->task;
  const auto entry = [](QString label, std::function<void()> action, QIcon glyph,
                        QKeySequence key = {}) {
    return std::optional<ContextMenuEntry>(ContextMenuEntry{
        std::move(label), std::move(action), std::move(glyph), true, false, std::move(key)});
  };

  ContextMenuSlots entries;
  entries.push_back(entry(
      menu->completing
          ? menu->counted(QStringLiteral("Complete"), QStringLiteral("Complete "),
                          QStringLiteral(" tasks"))
          : menu->counted(QStringLiteral("Mark incomplete"), QStringLiteral("Mark "),
                          QStringLiteral(" tasks incomplete")),
      [menu] { completeAll(menu); },
      icon(menu->completing ? Glyph::checkCircleOutlined : Glyph::circleOutlined)));
  entries.push_back(
      entry(QStringLiteral("Move to…"), [menu] { moveMenu(menu); }, icon(Glyph::event)));
  entries.push_back(entry(menu->counted(QStringLiteral("Duplicate…"), QStringLiteral("Duplicate "),
                                        QStringLiteral(" tasks…")),
                          [menu] { duplicateMenu(menu); }, icon(Glyph::copyOutlined)));
  entries.push_back(entry(QStringLiteral("Set due date…"), [menu] { pickDueDate(menu); },
                          icon(Glyph::flagOutlined)));

  entries.push_back(std::nullopt);
  // Stays null when the task has no goal or its id no longer resolves, which leaves out "Go to
  // goal".
  const std::shared_ptr<Goal> taskGoal =
      menu->state && task.goalId ? menu->state->goalById(*task.goalId) : nullptr;
  if (!menu->multi && taskGoal && offersEditor(menu->context, EditorIntents::Kind::goalPage)) {
    entries.push_back(entry(
        QStringLiteral("Go to goal"),
        [menu, goalId = taskGoal->id] { openGoalPage(menu->context, goalId); },
        icon(Glyph::accountTreeOutlined)));
  }
  if (menu->state && !menu->state->goals().empty()) {
    entries.push_back(entry(QStringLiteral("Assign to goal…"), [menu] { assignToGoal(menu); },
                            icon(Glyph::flagCircleOutlined)));
  }
  // Offered as soon as one target has a goal, though the command is given all of them. The
  // dependency and calendar entries below follow the same pattern.
  if (menu->any([](const Task& t) { return t.goalId.has_value(); })) {
    entries.push_back(entry(
        QStringLiteral("Remove from goal"),
        [menu] { runOnTargets(menu, cmd::removeTasksFromGoal); },
        icon(Glyph::linkOff)));
  }
  // Left out only when every target is shared. The number in the label counts all targets, shared
  // ones included.
  if (menu->any([](const Task& t) { return !t.shareId; })) {
    entries.push_back(entry(
        menu->counted(QStringLiteral("Add to calendar…"), QStringLiteral("Add "),
                      QStringLiteral(" to calendar…")),
        [menu] {
          if (!menu->state || !menu->context) return;
          // Shared tasks are skipped by the model.
          showAddToCalendarMenu(menu->context, *menu->state, menu->position,
                                {.tasks = menu->targets});
        },
        icon(Glyph::calendarMonthOutlined)));
  }
  if (menu->any([](const Task& t) { return t.calendarId.has_value(); })) {
    entries.push_back(entry(
        QStringLiteral("Remove from calendar"),
        [menu] {
          if (menu->state) menu->state->removeTasksFromCalendar(menu->targets);
        },
        icon(Glyph::eventBusyOutlined)));
  }
  if (menu->any([](const Task& t) { return !t.dependencyIds.isEmpty(); })) {
    entries.push_back(entry(QStringLiteral("Clear dependencies"),
                            [menu] { clearDependencies(menu); }, icon(Glyph::mediation)));
  }
  // A selection above the batch limit gets no entry at all, so the prompt never opens for it.
  if (menu->multi && menu->n() <= TaskService::kMaxBatchSize) {
    entries.push_back(entry(QStringLiteral("Batch ") + QString::number(menu->n()) +
                                QStringLiteral(" together…"),
                            [menu] { batchTogether(menu); }, icon(Glyph::layersOutlined)));
  }
  if (!menu->multi && task.batchId) {
    entries.push_back(entry(
        QStringLiteral("Remove from batch"),
        [menu] {
          if (menu->state) menu->state->removeTaskFromBatch(menu->task);
        },
        icon(Glyph::linkOff)));
    // The batch id is copied now, so the entry dissolves the batch the task was in when the menu
    // opened, even if the task has left it since.
    entries.push_back(entry(
        QStringLiteral("Unbatch all"),
        [menu, batchId = *task.batchId] {
          if (menu->state) menu->state->dissolveTaskBatch(batchId);
        },
        icon(Glyph::layersClearOutlined)));
  }

  entries.push_back(std::nullopt);
  if (!menu->modeTags.empty()) {
    entries.push_back(
        entry(QStringLiteral("Set mode…"), [menu] { modeMenu(menu); }, icon(Glyph::paletteOutlined)));
  }
  if (!menu->labelTags.empty()) {
    entries.push_back(
        entry(QStringLiteral("Add label…"), [menu] { labelMenu(menu); }, icon(Glyph::labelOutlined)));
  }
  const CloudServicesScope* cloud =
      menu->context ? CloudServicesScope::maybeOf(menu->context) : nullptr;
  if (cloud && cloud->taskSharing()) {
    entries.push_back(std::nullopt);
    entries.push_back(entry(
        menu->counted(QStringLiteral("Share…"), QStringLiteral("Share "), QStringLiteral(" tasks…")),
        [menu] {
          // Looked up afresh at the click: `cloud` above is a plain pointer that could dangle by
          // then, so it must not be captured.
          const CloudServicesScope* session =
              menu->context ? CloudServicesScope::maybeOf(menu->context) : nullptr;
          if (!session || !menu->state) return;
          // Letting go of the returned task doesn't cancel the coroutine; it runs on by itself.
          [[maybe_unused]] auto run =
              shareTasksFlow(menu->context, *menu->state, session->taskSharing(), menu->targets);
        },
        icon(Glyph::peopleOutlined)));
  }

  entries.push_back(std::nullopt);
  if (!menu->multi) {
    entries.push_back(entry(
        QStringLiteral("Save as template"),
        [menu] {
          if (!menu->context) return;
          [[maybe_unused]] auto run = showNewTemplateDialog(menu->context, {.fromTask = menu->task});
        },
        icon(Glyph::copyAllOutlined)));
  }
  if (!menu->multi && offersEditor(menu->context, EditorIntents::Kind::taskEditor)) {
    entries.push_back(entry(
        QStringLiteral("Edit…"), [menu] { openTaskEditor(menu->context, menu->task); },
        icon(Glyph::editOutlined)));
  }
  // Captured by value below, so the action matches the label shown even if the task is archived
  // elsewhere in the meantime.
  const bool archiving = !task.archived;
  entries.push_back(entry(
      archiving ? menu->counted(QStringLiteral("Archive"), QStringLiteral("Archive "),
                                QStringLiteral(" tasks"))
                : menu->counted(QStringLiteral("Unarchive"), QStringLiteral("Unarchive "),
                                QStringLiteral(" tasks")),
      [menu, archiving] { runOnTargets(menu, cmd::archiveTasks, {.flag = archiving}); },
      icon(archiving ? Glyph::inventoryOutlined : Glyph::unarchiveOutlined)));
  entries.push_back(entry(
      menu->counted(QStringLiteral("Delete"), QStringLiteral("Delete "), QStringLiteral(" tasks")),
      [menu] {
        if (menu->state) deleteTasksFlow(menu->context, *menu->state, menu->targets);
      },
      icon(Glyph::deleteOutlined), QKeySequence(Qt::Key_Delete)));
  return entries;
}

}  // namespace

// Does nothing without a card or a task. The opening must be filled before taskMenuEntries runs,
// since that reads it at once to choose the entries.
void showTaskCardMenu(QWidget* context, AppState& state, const std::shared_ptr<Task>& task,
                      QPoint globalPosition) {
  if (!context || !task) return;
  SelectionController& selection = state.selection();
  // A click on a task outside the selection makes that task the whole selection; a click inside
  // keeps it. This comes before the targets are gathered, so they are worked out with the clicked
  // task selected.
  if (!selection.containsTask(task->id)) selection.replace(SelectionKind::Task, {task->id});

  auto opening = std::make_shared<TaskMenuOpening>();
  opening->context = context;
  opening->state = &state;
  opening->task = task;
  opening->position = globalPosition;
  opening->targets = menuTargets(state, task);
  opening->multi = opening->targets.size() > 1;
  opening->today = dateOnly(Clock::now());
  opening->modeTags = state.tagsOfKind(TagKind::Mode);
  opening->labelTags = state.tagsOfKind(TagKind::Label);
  opening->completing = !task->isCompleted;

  // From here on the opening is shared as const, so no action can change what another one sees.
  const Opening menu = opening;
  showCardContextMenu(context, globalPosition, taskMenuEntries(menu));
}

}  // namespace lumenfold
