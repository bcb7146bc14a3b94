#pragma once

#include <vector>

#include "state/commands/command.h"

namespace lumenfold::detail {

// Each group's commands, in the order the registry lists them.
std::vector<Command> taskCommands();
std::vector<Command> eventCommands();
std::vector<Command> recordCommands();

// "<verb> <n><noun>", as "Delete 3 tasks".
QString counted(const QString& verb, qsizetype count, const QString& noun);
// One record's label is the step its own operation makes; several make
// one step labelled "<verb> <n><noun>".
QString countedOrOwn(qsizetype count, const QString& own, const QString& verb, const QString& noun);

// Runs `action` on every record in one step labelled `label`; one record
// runs in the step its own operation makes.
template <class List, class Action>
void applyCounted(AppState& app, const List& records, const QString& label, const Action& action);

}  // namespace lumenfold::detail

#include "state/app_state/app_state.h"

namespace lumenfold::detail {

template <class List, class Action>
void applyCounted(AppState& app, const List& records, const QString& label, const Action& action) {
  if (records.empty()) return;
  if (records.size() == 1) {
    action(records.front());
    return;
  }
  app.undo().transact(label, [&] {
    for (const auto& record : records) action(record);
  });
}

}  // namespace lumenfold::detail
