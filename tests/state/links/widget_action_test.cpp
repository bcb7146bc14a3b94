/*
 * Sends widget URLs through applyWidgetAction and checks what they do to the events and tasks of
 * an AppState. Undo is enabled before each test, so the closing canUndo() checks prove that the
 * actions record nothing, not merely that recording was off. The clock stands at 14:30 and the
 * events start at 14:00, which settles the length an event gets when it is ended now.
 */
#include "state/widget_bridge/widget_bridge.h"

#include <gtest/gtest.h>

#include "state/app_state/app_state_fixture.h"
#include "state/base/undo_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

class WidgetActionTest : public ::testing::Test {
 protected:
  WidgetActionTest() { app.undo().enable(); }

  // Returns the minutes the action really added, so 0 means the event was left as it was. The
  // query is glued on behind the id and must therefore be empty or begin with "&". A counter gives
  // every call its own event id, which keeps the cases from meeting each other's events.
  int extendedBy(int duration, const QString& query, Event::Args args = {}) {
    const auto event = make.event(QStringLiteral("e%1").arg(++made_), DateTime::local(2026, 3, 10, 14),
                                  std::move(args));
    // Set after the event is made, so it wins over a duration given in the args.
    event->durationMinutes = duration;
    applyWidgetAction(app, QUrl("lumenfoldwidget://w/extendEvent?id=" + event->id + query));
    return app.eventById(event->id)->durationMinutes - duration;
  }

  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 14, 30)};
  AppState app;
  ModelRecords make{app};
  int made_ = 0;
};

TEST_F(WidgetActionTest, ExtendsWithinItsClampsAndTheDay) {
  // The last case needs a calendar with a source URL to put its event in.
  app.calendarStore().add(std::make_shared<Calendar>(
      Calendar::Args{.id = "feed", .name = "Feed", .sourceUrl = "https://example.com/f.ics"}));
  const struct {
    const char* what;
    int duration;
    QString query;
    Event::Args args;
    // An extension past the limit is refused whole, not trimmed: 1430 + 15 = 1445 exceeds 1440 and
    // adds 0, while 1425 + 15 = 1440 just fits and adds 15. With a start at 14:00 the limit is
    // thus on the length, not on midnight.
    int added;
  } cases[] = {
      {"over the ceiling", 60, "&min=200", {}, 120},
      {"under the floor", 60, "&min=1", {}, 5},
      {"no minutes", 60, "", {}, 15},
      {"minutes that are no whole number", 60, "&min=7.5", {}, 15},
      {"past the day's end", 1430, "&min=15", {}, 0},
      {"to the day's end", 1425, "&min=15", {}, 15},
      {"a hard event", 60, "&min=30", {.isHard = true}, 0},
      {"a subscribed event", 60, "&min=30", {.calendarId = QStringLiteral("feed")}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(extendedBy(c.duration, c.query, c.args), c.added) << c.what;
  EXPECT_FALSE(app.undo().canUndo());
}

TEST_F(WidgetActionTest, CompletesAndEndsWithoutUndoEntries) {
  make.task("open");
  make.task("done", {.isCompleted = true});
  const auto event = make.event("running", DateTime::local(2026, 3, 10, 14));
  applyWidgetAction(app, QUrl("lumenfoldwidget://w/completeTask?id=done"));
  EXPECT_TRUE(app.taskById("done")->isCompleted) << "not toggled back";
  // Without an id there is no task to pick, so the open one must stay open.
  applyWidgetAction(app, QUrl("lumenfoldwidget://w/completeTask"));
  EXPECT_FALSE(app.taskById("open")->isCompleted);
  applyWidgetAction(app, QUrl("lumenfoldwidget://completeTask?id=open"));
  EXPECT_FALSE(app.taskById("open")->isCompleted) << "an action as the host is no action";
  applyWidgetAction(app, QUrl("otherwidget://w/completeTask?id=open"));
  EXPECT_FALSE(app.taskById("open")->isCompleted);
  applyWidgetAction(app, QUrl("lumenfoldwidget://w/completeTask?id=open"));
  EXPECT_TRUE(app.taskById("open")->isCompleted);
  applyWidgetAction(app, QUrl("lumenfoldwidget://w/endEvent?id=running"));
  // From the start at 14:00 to the clock's 14:30.
  EXPECT_EQ(app.eventById("running")->durationMinutes, 30);
  EXPECT_FALSE(app.undo().canUndo());
}

}  // namespace
}  // namespace lumenfold::test
