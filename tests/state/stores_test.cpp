/*
 * Runs the record stores on their shared core, tracker and undo service, and checks when an
 * operation counts as an edit. The edit count, the dirty flag and the notification counter tell a
 * real change from one that was ignored. The user store is tested apart, with callbacks that count
 * changes and saves and can make a save fail.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core_fixture.h"
#include "state/stores/user_store.h"

using namespace lumenfold;

namespace {

// The nine stores as the application wires them.
struct Stores : test::CoreFixture {
  // Goes up once per notified list, however many records the list holds.
  Stores() : CoreFixture({.routeNotify = [this](const TouchList&) { ++notifications; }}) {}
  int notifications = 0;
};

}  // namespace

TEST(Stores, AcknowledgementRulePerKind) {
  Stores s;
  EXPECT_FALSE(s.tasks.requiresAck());
  EXPECT_FALSE(s.events.requiresAck());
  EXPECT_FALSE(s.calendars.requiresAck());
  EXPECT_FALSE(s.weather.requiresAck());
  EXPECT_TRUE(s.tags.requiresAck());
  EXPECT_TRUE(s.goals.requiresAck());
  EXPECT_TRUE(s.canvases.requiresAck());
  EXPECT_TRUE(s.chapters.requiresAck());
  EXPECT_TRUE(s.templates.requiresAck());
}

TEST(Stores, TheCoreHoldsEveryStoreAtItsKindWithItsTable) {
  Stores s;
  // Follows the order of kStoredKinds, so a new kind needs its table name at the same position.
  const QStringList tables = {"events",    "tasks",   "tags",     "goals",    "canvases",
                              "calendars", "weather", "chapters", "templates"};
  ASSERT_EQ(s.core.stores().size(), std::size_t(tables.size()));
  for (std::size_t i = 0; i < kStoredKinds.size(); ++i) {
    const RecordKind kind = kStoredKinds[i];
    EXPECT_EQ(s.core.stores()[i], &s.core.store(kind));
    EXPECT_EQ(s.core.store(kind).kind(), kind);
    EXPECT_EQ(s.core.store(kind).table(), tables[qsizetype(i)]);
  }
}

TEST(Stores, TagStoreOperations) {
  Stores s;
  auto path = s.tags.create(TagKind::Path, "  Health ", "u1", 0xff00ff00);
  auto label = s.tags.create(TagKind::Label, "Errand", "u1");
  s.tags.create(TagKind::Label, "errand2", "u1");
  EXPECT_EQ(path->name, "Health");
  EXPECT_EQ(path->ownerId, "u1");
  EXPECT_TRUE(path->dirty);
  EXPECT_EQ(path->id.size(), 36);
  EXPECT_EQ(s.tags.ofKind(TagKind::Label).size(), 2u);
  EXPECT_EQ(s.tags.liveByName(TagKind::Label, "ERRAND"), label);
  EXPECT_FALSE(s.tags.liveByName(TagKind::Path, "errand"));
  // The look-up ignores case but does not trim, unlike create, which stored the padded Health
  // without its spaces.
  EXPECT_FALSE(s.tags.liveByName(TagKind::Label, " errand"));

  const int before = s.notifications;
  const int edits = label->editCount;
  // A label takes no colour: the call changes neither the value nor the edit count and sends no
  // notification. The path below accepts the same colour.
  s.tags.setColor(label, 0xffff0000);
  EXPECT_FALSE(label->colorValue);
  EXPECT_EQ(label->editCount, edits);
  EXPECT_EQ(s.notifications, before);
  s.tags.setColor(path, 0xffff0000);
  EXPECT_EQ(path->colorValue, 0xffff0000);
}

TEST(Stores, RenameTrimsAndIgnoresBlankOrUnchangedNames) {
  Stores s;
  auto goal = s.goals.create("c1", "u1", std::nullopt, 10.5, 20);
  EXPECT_EQ(goal->name, "New goal");
  EXPECT_EQ(goal->x, 10.5);
  const int edits = goal->editCount;
  s.goals.rename(goal, "   ");
  s.goals.rename(goal, "New goal");
  EXPECT_EQ(goal->editCount, edits);
  s.goals.rename(goal, "  Ship it  ");
  EXPECT_EQ(goal->name, "Ship it");
  EXPECT_EQ(goal->editCount, edits + 1);
  // Moving to the same position still counts as an edit, whereas renaming to the same name does
  // not.
  s.goals.move(goal, 10.5, 20);
  EXPECT_EQ(goal->editCount, edits + 2);
}

TEST(Stores, CanvasStoreNamesBlankProjectsByCount) {
  Stores s;
  s.canvases.create("One", false, "u1", std::nullopt, std::nullopt);
  s.canvases.create("Two", false, "u1", std::nullopt, "share");
  // A blank name becomes Project with the number of canvases including the new one, here 2 + 1.
  // The canvas in a share counts as well.
  auto third = s.canvases.create("  ", true, "u1", "g1", std::nullopt);
  EXPECT_EQ(third->name, "Project 3");
  EXPECT_TRUE(third->isTemplate);
  EXPECT_EQ(third->parentGoalId, "g1");
}

TEST(Stores, WeatherMergeDayTouchesOnlyOnChange) {
  Stores s;
  const DateTime day = DateTime::local(2026, 3, 7);
  std::vector<std::optional<double>> temps(24);
  std::vector<std::optional<qint64>> codes(24);
  auto created = s.weather.mergeDay(codes, day, "u1", temps, 52.5200, -13.404);
  EXPECT_EQ(created->editCount, 1);  // new and touched even without hours
  // Coordinates are kept to one decimal, 52.52 as 52.5 and -13.404 as -13.4, and a look-up with
  // the finer values still finds the day.
  EXPECT_EQ(created->lat, 52.5);
  EXPECT_EQ(created->lon, -13.4);
  EXPECT_EQ(s.weather.forDay(day, 52.52, -13.404), created);
  EXPECT_EQ(s.weather.onDay(day).size(), 1u);

  // One changed hour adds an edit; merging the same hours again adds none.
  temps[3] = 4.5;
  EXPECT_EQ(s.weather.mergeDay(codes, day, "u1", temps, 52.52, -13.404), created);
  EXPECT_EQ(created->editCount, 2);
  s.weather.mergeDay(codes, day, "u1", temps, 52.52, -13.404);
  EXPECT_EQ(created->editCount, 2);
}

TEST(Stores, WeatherMergeDayRevivesTheTombstoneOfTheSameDayAndPlace) {
  Stores s;
  const DateTime day = DateTime::local(2026, 3, 7);
  std::vector<std::optional<double>> temps(24);
  std::vector<std::optional<qint64>> codes(24);
  auto old = s.weather.mergeDay(codes, day, "u1", temps, 1, 2);
  // Leaves a tombstone that still holds the id. The next merge for this day and place must bring
  // that object back, no longer deleted and marked dirty, in place of adding a second one.
  s.weather.softDelete(*old);
  temps[0] = 1.0;
  auto fresh = s.weather.mergeDay(codes, day, "u1", temps, 1, 2);
  EXPECT_EQ(fresh, old) << "the one object for its id";
  EXPECT_FALSE(old->deleted);
  EXPECT_TRUE(old->dirty);
  EXPECT_EQ(s.weather.anyById(fresh->id), fresh);
  EXPECT_EQ(s.weather.live().size(), 1u);
  EXPECT_TRUE(s.weather.tombstones().empty());
}

TEST(Stores, RealRecordsRoundTripThroughUndo) {
  Stores s;
  s.undo.enable();
  s.undo.transact(QStringLiteral("Add task"), [&] {
    auto parent =
        std::make_shared<Task>(Task::Args{.id = "p", .name = "Parent", .estimatedMinutes = 30});
    s.tasks.add(parent);
    s.tracker.touch({parent});
    // The inner transaction joins the outer one, which leaves a single step under the outer label,
    // so one undo takes back both tasks.
    s.undo.transact(QStringLiteral("Add subtask"), [&] {
      auto child = std::make_shared<Task>(
          Task::Args{.id = "c", .name = "Child", .estimatedMinutes = 5, .parentId = QString("p")});
      s.tasks.add(child);
      s.tracker.touch({child});
    });
  });
  ASSERT_EQ(s.undo.undoStack().size(), 1u);
  EXPECT_EQ(s.undo.undoLabel(), "Add task");
  s.undo.undo();
  // Undoing an addition keeps the record as a tombstone that anyById still finds; redo makes it
  // visible to byId again with its fields.
  EXPECT_TRUE(s.tasks.anyById("p")->deleted);
  EXPECT_TRUE(s.tasks.anyById("c")->dirty);
  s.undo.redo();
  ASSERT_TRUE(s.tasks.byId("c"));
  EXPECT_EQ(s.tasks.byId("c")->parentId, "p");
  EXPECT_EQ(s.tasks.byId("c")->estimatedMinutes, 5);
}

namespace {

struct UserFixture {
  int changes = 0;
  int persisted = 0;
  bool failPersist = false;
  int nextId = 0;
  UserStore store{[this] { return QStringLiteral("id%1").arg(++nextId); }, [this] { ++changes; },
                  [this](const UserStore::UserList&) -> QCoro::Task<> {
                    // Counted before the possible throw, so a failed save still shows as an
                    // attempt.
                    ++persisted;
                    if (failPersist) throw std::runtime_error("disk full");
                    co_return;
                  }};
};

}  // namespace

TEST(UserStore, DefaultProfileAndEmojiRota) {
  UserFixture f;
  // Called twice to show that the profile is added once, with no save and no change reported.
  f.store.ensureDefault();
  f.store.ensureDefault();
  ASSERT_EQ(f.store.users.size(), 1u);
  EXPECT_EQ(f.store.users[0]->id, "default");
  EXPECT_EQ(f.store.users[0]->name, "Me");
  EXPECT_EQ(f.store.users[0]->avatarEmoji, QStringLiteral("\U0001F642"));
  EXPECT_EQ(f.persisted, 0);
  EXPECT_EQ(f.changes, 0);

  f.store.createUser("Sam");
  auto third = f.store.createUser("  ");
  EXPECT_EQ(third->name, "User 3");
  EXPECT_EQ(third->avatarEmoji, QStringLiteral("\U0001F989"));
  EXPECT_EQ(f.persisted, 2);
  EXPECT_EQ(f.changes, 2);
  // The default profile, the two created above and these seven make ten, so the next user is the
  // eleventh and shows how the rota goes on.
  for (int i = 0; i < 7; ++i) f.store.createUser("x");
  auto eleventh = f.store.createUser("y");
  EXPECT_EQ(f.store.users.size(), 11u);
  EXPECT_EQ(eleventh->avatarEmoji, QStringLiteral("\U0001F98A"));
}

TEST(UserStore, RenameCurrentUserAndFailedPersist) {
  UserFixture f;
  f.store.ensureDefault();
  auto me = f.store.users[0];
  f.store.renameUser(*me, "Me");
  EXPECT_EQ(f.persisted, 0);
  EXPECT_EQ(f.changes, 0);
  f.failPersist = true;
  f.store.renameUser(*me, " Alex ");  // the failure is swallowed
  EXPECT_EQ(me->name, "Alex");
  EXPECT_EQ(f.persisted, 1);

  // No profile has this id, so currentUser falls back to the only one there is.
  f.store.uid = "nobody";
  EXPECT_EQ(f.store.currentUser(), me);
  // Saving still fails at this point, yet the new user is kept in memory and can become the
  // current one.
  auto other = f.store.createUser("B");
  f.store.uid = other->id;
  EXPECT_EQ(f.store.currentUser(), other);
}
