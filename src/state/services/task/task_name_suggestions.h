#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "models/task.h"
#include "models/template.h"

// What already exists for a task name being typed.
namespace lumenfold {

// At most 4 open top-level tasks whose names resemble the query, best
// first; nothing for a query under 2 characters.
std::vector<std::shared_ptr<Task>> taskNameSuggestions(
    const QString& query, const std::vector<std::shared_ptr<Task>>& tasks);

// At most 3 active task templates whose name, or failing that one of whose
// words, begins with the query.
std::vector<std::shared_ptr<Template>> templateSuggestions(
    const QString& query, const std::vector<std::shared_ptr<Template>>& templates);

}  // namespace lumenfold
