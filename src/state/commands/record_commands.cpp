/*
 * Builds the commands on goals, calendars, tags, chapters and templates. Those with a fixed label
 * run inside the step runCommand opens, while the goal commands that repeat one operation over a
 * selection go through applyCounted, which opens a step only for several goals. None has a
 * refusal: a body that lacks a record or date it needs returns an empty outcome, and a reconnect
 * that fails reports it as a notice. Commands that create a record hand it back in `made`.
 */
#include "state/app_state/app_state.h"
#include "state/commands/command_groups.h"

namespace lumenfold::detail {
namespace {

using GoalPtr = std::shared_ptr<Goal>;

// Leaves `opensOwnStep` false, so runCommand wraps the body in one step under this label. A body
// given here needs no transaction of its own.
Command fixedLabel(QString id, QString label,
                   std::function<CommandOutcome(AppState&, const CommandInput&)> apply) {
  return Command{std::move(id), [label](AppState&, const CommandInput&) { return label; }, nullptr,
                 std::move(apply)};
}

// A counted command over `goals`: "<verb> <n> goals".
Command goalBulk(QString id, QString own, std::function<QString(const CommandInput&)> verb,
                 std::function<void(AppState&, const CommandInput&, const GoalPtr&)> action) {
  // The verb is a function of the input because accomplishing picks its word by `flag`: three
  // goals read "Accomplish 3 goals" or "Unaccomplish 3 goals", and one goal reads `own`.
  auto label = [own, verb](AppState&, const CommandInput& input) {
    return countedOrOwn(std::ssize(input.goals), own, verb(input), QStringLiteral(" goals"));
  };
  // The step is left to applyCounted, so one goal is not wrapped in a second step around its own
  // operation's.
  return Command{std::move(id), label, nullptr,
                 [label, action](AppState& app, const CommandInput& input) {
                   applyCounted(app, input.goals, label(app, input),
                                [&](const GoalPtr& goal) { action(app, input, goal); });
                   return CommandOutcome{};
                 },
                 /*opensOwnStep=*/true};
}

// Fits a constant verb to goalBulk. The string is captured by value because the returned function
// outlives this call.
std::function<QString(const CommandInput&)> verbOf(const QString& verb) {
  return [verb](const CommandInput&) { return verb; };
}

}  // namespace

std::vector<Command> recordCommands() {
  std::vector<Command> commands;

  commands.push_back(fixedLabel(
      cmd::addToCalendar, QStringLiteral("Add to calendar"),
      [](AppState& app, const CommandInput& input) {
        // The service names an empty one "New calendar".
        const auto calendar = input.calendar ? input.calendar : app.createCalendar(input.text);
        // Nothing can be filed without a calendar, so a failed creation ends here with `made`
        // empty.
        if (!calendar) return CommandOutcome{};
        // The three kinds are independent: an input with tasks, events and a chapter files them
        // all in the same step.
        if (!input.tasks.empty()) app.addTasksToCalendar(input.tasks, calendar);
        if (!input.events.isEmpty()) app.addEventsToCalendar(input.events, calendar);
        if (input.chapter) app.setChapterCalendar(input.chapter, calendar);
        // Set only for a calendar created here, so the caller can tell a new one from the one it
        // passed in.
        return CommandOutcome{.made = input.calendar ? nullptr : calendar};
      }));

  commands.push_back(Command{
      cmd::deleteGoals,
      [](AppState&, const CommandInput& input) {
        return counted(QStringLiteral("Delete"), std::ssize(input.goals), QStringLiteral(" goals"));
      },
      nullptr, [](AppState& app, const CommandInput& input) {
        // An empty input keeps the selection; otherwise it is cleared after the deletes, so it
        // doesn't go on holding goals that are gone.
        if (input.goals.empty()) return CommandOutcome{};
        for (const auto& goal : input.goals) app.deleteGoal(goal);
        app.selection().clear();
        return CommandOutcome{};
      }});

  commands.push_back(goalBulk(
      cmd::accomplishGoals, QStringLiteral("Toggle goal"),
      [](const CommandInput& input) {
        return input.flag ? QStringLiteral("Accomplish") : QStringLiteral("Unaccomplish");
      },
      [](AppState& app, const CommandInput& input, const GoalPtr& goal) {
        // The operation only toggles, so the current state is compared first; a goal already as
        // wanted would otherwise be flipped back.
        if (app.goalAccomplished(goal) != input.flag) app.toggleGoalAccomplished(goal);
      }));
  commands.push_back(goalBulk(cmd::setGoalsStatus, QStringLiteral("Change goal status"),
                              verbOf(QStringLiteral("Change status of")),
                              [](AppState& app, const CommandInput& input, const GoalPtr& goal) {
                                // Callers must pass the integer value of a GoalStatus; the cast
                                // takes the number as it is.
                                app.setGoalStatus(goal, static_cast<GoalStatus>(input.number));
                              }));
  commands.push_back(goalBulk(cmd::setGoalsDue, QStringLiteral("Change goal date"),
                              verbOf(QStringLiteral("Set due date of")),
                              [](AppState& app, const CommandInput& input, const GoalPtr& goal) {
                                // Without a day the goal keeps its due date; this command does not
                                // clear one.
                                if (input.when) app.setGoalDueDate(goal, *input.when);
                              }));
  commands.push_back(goalBulk(cmd::setGoalsMode, QStringLiteral("Edit goal tags"),
                              verbOf(QStringLiteral("Set mode of")),
                              [](AppState& app, const CommandInput& input, const GoalPtr& goal) {
                                // The optional goes through whole, so having no mode reaches the
                                // same call as having one.
                                app.setGoalMode(goal, input.ref);
                              }));
  commands.push_back(goalBulk(cmd::addGoalsLabel, QStringLiteral("Edit goal tags"),
                              verbOf(QStringLiteral("Add label to")),
                              [](AppState& app, const CommandInput& input, const GoalPtr& goal) {
                                // Only adds: a goal that has the label keeps it.
                                if (input.ref && !goal->labelIds.contains(*input.ref))
                                  app.toggleGoalLabel(goal, *input.ref);
                              }));
  commands.push_back(goalBulk(cmd::moveGoalsToCanvas, QStringLiteral("Move goal"),
                              verbOf(QStringLiteral("Move")),
                              [](AppState& app, const CommandInput& input, const GoalPtr& goal) {
                                app.moveGoalToCanvas(goal, input.text);
                              }));

  commands.push_back(fixedLabel(cmd::cancelNewGoal, QStringLiteral("Cancel goal"),
                                [](AppState& app, const CommandInput& input) {
                                  if (input.goals.empty()) return CommandOutcome{};
                                  app.deleteGoal(input.goals.front());
                                  // Two ids mean the goal had split a link. With any other count,
                                  // deleting the goal is all there is to do.
                                  if (input.names.size() != 2) return CommandOutcome{};
                                  // Both ends are looked up by id, and the link is put back only
                                  // if both still exist. With `names` = {a, b}, b becomes a
                                  // prerequisite of a again.
                                  const GoalPtr dependent = app.goalById(input.names[0]);
                                  const GoalPtr prerequisite = app.goalById(input.names[1]);
                                  if (dependent && prerequisite)
                                    app.addGoalDependency(prerequisite, dependent);
                                  return CommandOutcome{};
                                }));

  commands.push_back(fixedLabel(cmd::moveGoals, QStringLiteral("Move goals"),
                                [](AppState& app, const CommandInput& input) {
                                  // `positions` is keyed by goal id; an id that finds no goal is
                                  // skipped and the rest still move.
                                  for (auto it = input.positions.cbegin();
                                       it != input.positions.cend(); ++it) {
                                    if (const GoalPtr goal = app.goalById(it.key()))
                                      app.moveGoal(goal, it->x(), it->y());
                                  }
                                  return CommandOutcome{};
                                }));

  commands.push_back(fixedLabel(
      cmd::createLinkedGoal, QStringLiteral("Create linked goal"),
      [](AppState& app, const CommandInput& input) {
        if (input.goals.empty()) return CommandOutcome{};
        const GoalPtr& source = input.goals.front();
        const GoalPtr created = app.createGoal(input.text, input.point.x(), input.point.y());
        if (!created) return CommandOutcome{};
        // addGoalDependency takes the prerequisite first. With `flag` the source is the
        // prerequisite of the new goal; without it the new goal is the prerequisite of the source.
        // Swapping the arguments would turn the link around.
        if (input.flag) {
          app.addGoalDependency(source, created);
        } else {
          app.addGoalDependency(created, source);
        }
        return CommandOutcome{.made = created};
      }));

  commands.push_back(fixedLabel(
      cmd::reconnectGoals, QStringLiteral("Reconnect goals"),
      [](AppState& app, const CommandInput& input) {
        // The goals are told apart by position alone, so exactly three are needed, in the order
        // dependent, prerequisite, target.
        if (input.goals.size() != 3) return CommandOutcome{};
        const GoalPtr& dependent = input.goals[0];
        const GoalPtr& prerequisite = input.goals[1];
        const GoalPtr& target = input.goals[2];
        // The new link is made before the old one is removed, so a refused reconnect leaves the
        // old link in place. A target that already has the prerequisite skips the add, which keeps
        // that case from being reported as a loop.
        if (!target->dependencyIds.contains(prerequisite->id) &&
            !app.addGoalDependency(prerequisite, target))
          return CommandOutcome{.notice = QStringLiteral("Can't reconnect there (it would loop)")};
        app.removeGoalDependency(dependent, prerequisite->id);
        return CommandOutcome{};
      }));

  commands.push_back(fixedLabel(cmd::newLabel, QStringLiteral("New label"),
                                [](AppState& app, const CommandInput& input) {
                                  const auto tag = app.createTag(TagKind::Label, input.text);
                                  // Making the label and adding it share one step, so a single
                                  // undo takes back both. Without a record the label is made and
                                  // left unattached.
                                  if (tag && input.record) app.addLabel(input.record, tag->id);
                                  return CommandOutcome{.made = tag};
                                }));

  commands.push_back(fixedLabel(cmd::editTag, QStringLiteral("Edit tag"),
                                [](AppState& app, const CommandInput& input) {
                                  if (!input.tag) return CommandOutcome{};
                                  // The name is set on each run, so a caller that changes only the
                                  // colour must still pass the current name in `text`.
                                  app.renameTag(input.tag, input.text);
                                  if (input.color) app.setTagColor(input.tag, *input.color);
                                  return CommandOutcome{};
                                }));

  commands.push_back(fixedLabel(
      cmd::addChapter, QStringLiteral("Add chapter"), [](AppState& app, const CommandInput& input) {
        // Both ends are required; with either missing, no chapter is made and `made` stays empty.
        if (!input.when || !input.until) return CommandOutcome{};
        const auto made =
            app.addChapter(input.text, *input.when, *input.until, input.notes, input.names, input.ref);
        // The rule is set on the chapter once it exists, and one that does not repeat is left out.
        if (made && input.recurrence && input.recurrence->repeats())
          app.setChapterRecurrence(made, *input.recurrence);
        return CommandOutcome{.made = made};
      }));

  commands.push_back(fixedLabel(
      cmd::editChapter, QStringLiteral("Edit chapter"),
      [](AppState& app, const CommandInput& input) {
        // The chapter is fetched again by id, so the edits go to the one the app holds now, and a
        // chapter that is gone is left alone.
        const auto live = input.chapter ? app.chapterById(input.chapter->id) : nullptr;
        if (!live || !input.when || !input.until) return CommandOutcome{};
        app.renameChapter(live, input.text);
        app.setChapterNote(live, input.notes);
        app.setChapterDates(live, *input.when, *input.until);
        // Compared with the chapter as it stands after its dates are set, and skipped when equal.
        // Unlike in addChapter, a rule that does not repeat is passed on too, so an edit can end a
        // repetition.
        if (input.recurrence && !(*input.recurrence == live->recurrence))
          app.setChapterRecurrence(live, *input.recurrence);
        return CommandOutcome{};
      }));

  commands.push_back(fixedLabel(cmd::editTemplate, QStringLiteral("Edit template"),
                                [](AppState& app, const CommandInput& input) {
                                  // Both the template and its draft are needed; with either
                                  // missing, nothing changes.
                                  if (input.taskTemplate && input.templateDraft)
                                    app.editTemplate(input.taskTemplate, *input.templateDraft);
                                  return CommandOutcome{};
                                }));
  return commands;
}

}  // namespace lumenfold::detail
