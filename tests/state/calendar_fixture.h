/*
 * Test scaffolding that builds a calendar service over the stores of the service fixture, under a
 * pinned time zone and a fake clock. Tests make feed entries by hand, subscribe to a calendar,
 * merge the entries into it and then follow an item's eventId to the event or chapter it points
 * at.
 */
#pragma once

#include <QByteArray>

#include "models/calendar.h"
#include "models/chapter.h"
#include "service_fixture.h"
#include "state/services/calendar_service.h"
#include "support/test_support.h"

namespace lumenfold::test {

// The service fixture with a calendar service on top, in Berlin, at noon on
// Tuesday 10 March 2026. A calendar is visible as the application decides
// it: no calendar, an unknown one, or an enabled one.
struct CalendarFixture : ServiceFixture {
  // Members are initialised in declaration order, so the zone is in force before the clock's local
  // noon is computed.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  CalendarService calendarService{tracker,
                                  calendars,
                                  events,
                                  tasks,
                                  chapters,
                                  tags,
                                  service,
                                  [this] { return uid; },
                                  [this](const std::optional<QString>& id) {
                                    const auto calendar = id ? calendars.byId(*id) : nullptr;
                                    return !calendar || calendar->enabled;
                                  }};

  static IcsEvent entry(const QString& uid, const QString& name, DateTime start, int minutes = 60) {
    IcsEvent e;
    e.id = uid;
    e.name = name;
    e.start = start;
    e.durationMinutes = minutes;
    // An engaged but empty location means the source gave a blank one; resetting the optional
    // means it gave none.
    e.location = QString();
    return e;
  }
  static IcsEvent allDayEntry(const QString& uid, const QString& name, int y, int m, int d,
                              int minutes = 1440) {
    IcsEvent e = entry(uid, name, DateTime::local(y, m, d), minutes);
    e.allDay = true;
    return e;
  }

  std::shared_ptr<Calendar> feed(const QString& name = QStringLiteral("Feed")) {
    return calendarService.subscribeGoogleCalendar(QStringLiteral("cal@example.test"), name, false);
  }
  // Looks among deleted records too, so a test can still reach an event after its soft deletion.
  // The item index must be in range.
  std::shared_ptr<Event> eventOf(const Calendar& calendar, int item) const {
    return events.anyById(calendar.items.at(item).eventId);
  }
  std::shared_ptr<Chapter> chapterOf(const Calendar& calendar, int item) const {
    return chapters.anyById(calendar.items.at(item).eventId);
  }
};

inline DateTime march(int d, int h = 0, int mi = 0) { return DateTime::local(2026, 3, d, h, mi); }

}  // namespace lumenfold::test
