#pragma once

#include <QSet>
#include <QStringList>

#include "service_fixture.h"
#include "state/services/event_service.h"
#include "support/test_support.h"

namespace lumenfold::test {

// The service fixture with an event service on top. Calendars listed in
// `hiddenCalendars` are switched off; those in `subscriptionCalendars` are
// subscribed feeds.
struct EventFixture : ServiceFixture {
  ScopedTimeZone zone{"Europe/Berlin"};
  QSet<QString> hiddenCalendars;
  QSet<QString> subscriptionCalendars;
  EventService eventService{
      tracker,
      events,
      tasks,
      tagInheritance,
      [this] { return uid; },
      [this](const std::optional<QString>& s) { return canEdit(s); },
      [this](const std::optional<QString>& c) { return !c || !hiddenCalendars.contains(*c); },
      [this](const std::optional<QString>& c) { return c && subscriptionCalendars.contains(*c); }};

  // An event on 2026-03-10 (a Tuesday) at the given wall-clock time.
  std::shared_ptr<Event> at(const QString& id, int hour, int minute, int minutes,
                            Event::Args args = {}) {
    return event(id, DateTime::local(2026, 3, 10, hour, minute), minutes, std::move(args));
  }

  static QStringList idsOf(const QList<std::shared_ptr<Event>>& list) {
    QStringList ids;
    for (const auto& e : list) ids.append(e->id);
    return ids;
  }
};

inline DateTime tuesday(int hour, int minute = 0, int second = 0) {
  return DateTime::local(2026, 3, 10, hour, minute, second);
}

}  // namespace lumenfold::test
