#pragma once

#include <QStringList>

#include "event_fixture.h"
#include "state/services/recurrence_service.h"
#include "util/dates.h"

namespace lumenfold::test {

// The event fixture with the recurrence service on top.
struct RecurrenceFixture : EventFixture {
  RecurrenceService recurrence{tracker, events, tasks, tagInheritance, service, eventService};

  // Day keys of the live top-level tasks of a series, in store order.
  QStringList taskDays(const QString& seriesId) const {
    QStringList out;
    for (const auto& t : tasks.live()) {
      if (t->seriesId == seriesId && !t->parentId)
        out.append(t->assignedDate ? dayKey(*t->assignedDate) : QStringLiteral("-"));
    }
    return out;
  }
  std::vector<std::shared_ptr<Task>> seriesTasks(const QString& seriesId) const {
    std::vector<std::shared_ptr<Task>> out;
    for (const auto& t : tasks.live()) {
      if (t->seriesId == seriesId && !t->parentId) out.push_back(t);
    }
    return out;
  }
  std::vector<std::shared_ptr<Event>> seriesEvents(const QString& seriesId) const {
    std::vector<std::shared_ptr<Event>> out;
    for (const auto& e : events.live()) {
      if (e->seriesId == seriesId) out.push_back(e);
    }
    return out;
  }
  // Local "y-m-d hh:mm" of the live events of a series, in store order.
  QStringList eventStarts(const QString& seriesId) const {
    QStringList out;
    for (const auto& e : seriesEvents(seriesId)) {
      const DateTimeFields f = e->start.toLocal().fields();
      out.append(QStringLiteral("%1 %2:%3:%4")
                     .arg(dayKey(e->start.toLocal()))
                     .arg(f.hour, 2, 10, QChar('0'))
                     .arg(f.minute, 2, 10, QChar('0'))
                     .arg(f.second, 2, 10, QChar('0')));
    }
    return out;
  }
};

}  // namespace lumenfold::test
