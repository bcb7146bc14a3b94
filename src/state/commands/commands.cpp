/*
 * Finds commands by id and runs them. A command's refusal is asked first; if it lets the input
 * through, the body runs inside one undo transaction under the command's label, unless the command
 * opens its own step. The registry joins the task, event and record groups once, and label,
 * refusal and run share one lookup, so an unknown id throws from each of them. The helpers at the
 * end widen a task list to whole batches and tell whether a delete must ask about a series.
 */
#include <QSet>
#include <stdexcept>

#include "state/app_state/app_state.h"
#include "state/commands/command_groups.h"

namespace lumenfold {

namespace detail {

QString counted(const QString& verb, qsizetype count, const QString& noun) {
  return verb + QLatin1Char(' ') + QString::number(count) + noun;
}

QString countedOrOwn(qsizetype count, const QString& own, const QString& verb,
                     const QString& noun) {
  return count == 1 ? own : counted(verb, count, noun);
}

}  // namespace detail

const std::vector<Command>& allCommands() {
  // Built on the first call and kept from then on, so the references commandById hands out stay
  // valid.
  static const std::vector<Command> commands = [] {
    std::vector<Command> all = detail::taskCommands();
    // `group` is taken by value because the elements of an initializer list are const; its
    // commands can then be moved out.
    for (auto group : {detail::eventCommands(), detail::recordCommands()})
      all.insert(all.end(), std::make_move_iterator(group.begin()),
                 std::make_move_iterator(group.end()));
    return all;
  }();
  return commands;
}

const Command& commandById(const QString& id) {
  for (const Command& command : allCommands())
    if (command.id == id) return command;
  throw std::logic_error("no command " + id.toStdString());
}

QString commandLabel(AppState& app, const QString& id, const CommandInput& input) {
  return commandById(id).label(app, input);
}

std::optional<QString> commandRefusal(AppState& app, const QString& id, const CommandInput& input) {
  const Command& command = commandById(id);
  // A command without a refusal holds an empty function, and calling that would throw.
  return command.refusal ? command.refusal(app, input) : std::nullopt;
}

CommandOutcome runCommand(AppState& app, const QString& id, const CommandInput& input) {
  const Command& command = commandById(id);
  if (command.refusal) {
    if (std::optional<QString> refusal = command.refusal(app, input))
      return CommandOutcome{.notice = std::move(refusal)};
  }
  // Wrapping this body in a step as well would put the command's label over the one a single
  // record's own operation makes.
  if (command.opensOwnStep) return command.apply(app, input);
  return app.undo().transact(command.label(app, input),
                             [&] { return command.apply(app, input); });
}

CommandTasks expandBatches(AppState& app, const CommandTasks& tasks) {
  CommandTasks expanded;
  QSet<QString> seen;
  const auto add = [&](const std::shared_ptr<Task>& task) {
    // Two members of one batch in the input each bring the whole batch; the ids seen keep the
    // second round out.
    if (seen.contains(task->id)) return;
    seen.insert(task->id);
    expanded.push_back(task);
  };
  for (const auto& task : tasks) {
    if (!task->batchId) {
      add(task);
      continue;
    }
    for (const auto& member : app.batchOf(task)) add(member);
  }
  return expanded;
}

bool deletingAsksSeriesScope(AppState& app, const CommandTasks& tasks) {
  return std::any_of(tasks.begin(), tasks.end(),
                     [&](const auto& task) { return app.taskInSeries(*task); });
}

bool deletingAsksSeriesScope(AppState& app, const CommandEvents& events) {
  return events.size() == 1 && app.eventInSeries(*events.front());
}

}  // namespace lumenfold
