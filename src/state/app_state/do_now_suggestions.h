#pragma once

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace lumenfold {

class AppState;
class Task;

// The first tasks that can be started at once and fit the free time: those
// of the logical today, then those of the chapter holding today, then the
// backlog outside active chapters; each task looked at once, in the order
// found. No free minutes means no limit.
std::vector<std::shared_ptr<Task>> doNowSuggestions(AppState& app, std::optional<int> freeMinutes,
                                                    int slotCount,
                                                    const QSet<QString>& dismissedIds = {});

}  // namespace lumenfold
