#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Event;

// Today's events as the Now panel sees them: the logical day's events with a
// drag's preview applied, without ghosted ones, by start then id.
QList<std::shared_ptr<Event>> nowPanelEvents(AppState& state);

// What runs at a moment among today's events, and what comes next.
struct NowMoment {
  // Events of positive length that have begun and not ended, in list order.
  QList<std::shared_ptr<Event>> running;
  // The first event that starts later, of any length.
  std::shared_ptr<Event> next;
  // The picked running event, else the last one; none when nothing runs.
  std::shared_ptr<Event> current;
};

NowMoment nowMoment(const QList<std::shared_ptr<Event>>& events, DateTime now,
                    const std::optional<QString>& focusedId);

// The suggestions dismissed during free time are forgotten once a running
// spell ends. Answers whether this moment has something running, for the
// next call.
bool forgetDismissalsAfterRun(bool hadRunning, const NowMoment& moment, QSet<QString>& dismissed);

}  // namespace lumenfold
