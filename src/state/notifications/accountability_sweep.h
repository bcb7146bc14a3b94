#pragma once

#include <QStringList>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Event;

// How long an event under accountability may go unconfirmed after its start.
inline constexpr int kAccountabilityGraceMinutes = 20;

// Whether the sweeps watch an event: it is under accountability since
// `enabledAt` and its calendar, if it still has one, is shown.
bool sweptForAccountability(AppState& state, const Event& event,
                            std::optional<DateTime> enabledAt);

// Whether an event's grace ran out by `now`: strictly more than 20 minutes
// since its start.
bool accountabilityOverdue(const Event& event, DateTime now);

// Deletes, without undo entries, every watched event whose grace ran out;
// answers their ids in store order.
QStringList sweepOverdueAccountability(AppState& state, std::optional<DateTime> enabledAt,
                                       DateTime now);

}  // namespace lumenfold
