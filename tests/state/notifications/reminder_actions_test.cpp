/*
 * Covers the way from a click on a reminder to a change in the model. resolveReminderAction turns
 * the action id and payload into a kind and an event id, mapTapLocation decides whether the click
 * should open a map, and applyNotificationAction carries the action out on the app. Buttons are
 * written as a kind and ids joined by "|", while a click on the reminder itself arrives as its
 * JSON payload or with no action id.
 */
#include "state/notifications/reminder_actions.h"

#include <gtest/gtest.h>

#include "state/app_state/app_state_fixture.h"
#include "state/base/undo_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

using Text = std::optional<QString>;

// A well-formed button in the action id is tried first, then one in the payload, and after that
// the payload's JSON id. Where no kind can be read the result is "ack", and where no event id can
// be read it stays empty, so bad input gives a harmless acknowledgement instead of an error.
TEST(ResolveReminderAction, ReadsButtonsThenThePayload) {
  const QString body = QStringLiteral(R"({"id":"e1"})");
  struct Case {
    const char* what;
    Text actionId, payload;
    ReminderAction expected;
  };
  const Case cases[] = {
      {"a button wins over the payload", "snooze|e1", body, {"snooze", "e1"}},
      {"a button's text as the payload", std::nullopt, "cancel|e2", {"cancel", "e2"}},
      {"a third piece is no button: the payload's id, acknowledged", "snooze|e1|x", body,
       {"ack", "e1"}},
      {"a bare kind takes the payload's id", "snooze", body, {"snooze", "e1"}},
      {"a click on the body", body, body, {"ack", "e1"}},
      {"a task reminder's payload names no event", std::nullopt, R"({"task":"t1"})",
       {"ack", std::nullopt}},
      {"not JSON", std::nullopt, "{oops", {"ack", std::nullopt}},
      {"an id that is no text", std::nullopt, R"({"id":5})", {"ack", std::nullopt}},
      {"nothing at all", std::nullopt, std::nullopt, {"ack", std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveReminderAction(c.actionId, c.payload), c.expected) << c.what;
}

TEST(MapTapLocation, OpensOnlyForAClickOnTheReminderItself) {
  // Padded and blank places show that the text is trimmed first and that nothing is opened if
  // nothing is left.
  const auto lookup = [](const QString& id) -> Text {
    if (id == QStringLiteral("e1")) return QStringLiteral("  Cafe Luna, Berlin ");
    if (id == QStringLiteral("blank")) return QStringLiteral("   ");
    return std::nullopt;
  };
  const QString e1 = QStringLiteral(R"({"id":"e1"})");
  EXPECT_EQ(mapTapLocation(std::nullopt, lookup, e1, true), QStringLiteral("Cafe Luna, Berlin"));
  // An empty action id counts the same as none.
  EXPECT_EQ(mapTapLocation(QString(), lookup, e1, true), QStringLiteral("Cafe Luna, Berlin"));
  EXPECT_FALSE(mapTapLocation(std::nullopt, lookup, e1, false)) << "switched off";
  EXPECT_FALSE(mapTapLocation(QStringLiteral("ack|e1"), lookup, e1, true)) << "a button";
  // A button's text in the payload opens no map either, even with no action id given.
  EXPECT_FALSE(mapTapLocation(std::nullopt, lookup, QStringLiteral("ack|e1"), true));
  EXPECT_FALSE(mapTapLocation(std::nullopt, lookup, QStringLiteral(R"({"id":"blank"})"), true));
  EXPECT_FALSE(mapTapLocation(std::nullopt, lookup, QStringLiteral(R"({"task":"t"})"), true));
}

class ApplyNotificationActionTest : public ::testing::Test {
 protected:
  ApplyNotificationActionTest() {
    app.undo().enable();
    make.event("soft", DateTime::local(2026, 3, 10, 14));
    make.event("ghost", DateTime::local(2026, 3, 10, 15), {.ghosted = true});
    make.task("open");
    make.task("done", {.isCompleted = true});
    make.task("sub", {.parentId = "open"});
  }

  // Leaves the payload out by default, as the check and cancel buttons carry their ids in the
  // action id.
  void apply(bool accountability, Text actionId, Text payload = std::nullopt) {
    applyNotificationAction(app, accountability, actionId, payload);
  }

  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  AppState app;
  ModelRecords make{app};
};

TEST_F(ApplyNotificationActionTest, ChangesTheModelWithoutUndoEntries) {
  const DateTime start = app.eventById("soft")->start;
  // Snoozing works with accountability off and moves the start by twenty minutes, here from 14:00
  // to 14:20.
  apply(false, QStringLiteral("snooze|soft"), QStringLiteral(R"({"id":"soft"})"));
  EXPECT_EQ(app.eventById("soft")->start, start.add(std::chrono::minutes(20)));

  // The payload's text given as the action id is a click on the body and thus an acknowledgement,
  // which confirms only with accountability on.
  apply(false, QStringLiteral(R"({"id":"soft"})"), QStringLiteral(R"({"id":"soft"})"));
  EXPECT_FALSE(app.eventById("soft")->accountabilityConfirmed) << "accountability off";
  apply(true, QStringLiteral(R"({"id":"ghost"})"), QStringLiteral(R"({"id":"ghost"})"));
  EXPECT_FALSE(app.eventById("ghost")->accountabilityConfirmed) << "a ghost is not confirmed";
  apply(true, QStringLiteral(R"({"id":"soft"})"), QStringLiteral(R"({"id":"soft"})"));
  EXPECT_TRUE(app.eventById("soft")->accountabilityConfirmed);

  apply(true, QStringLiteral("checkT|done"));
  EXPECT_TRUE(app.taskById("done")->isCompleted) << "a completed task stays completed";
  // The first id is the parent task and the second the subtask to complete.
  apply(true, QStringLiteral("checkS|open|sub"));
  EXPECT_TRUE(app.taskById("sub")->isCompleted);
  apply(true, QStringLiteral("checkT|open"));
  EXPECT_TRUE(app.taskById("open")->isCompleted);
  apply(true, QStringLiteral("checkT|open|x"));

  apply(true, QStringLiteral("cancel|ghost"));
  EXPECT_FALSE(app.eventById("ghost"));
  // An id that matches no event must pass without a crash or an undo entry.
  apply(true, QStringLiteral("cancel|gone"));
  EXPECT_FALSE(app.undo().canUndo());
}

}  // namespace
}  // namespace lumenfold::test
