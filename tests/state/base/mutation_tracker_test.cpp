#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "state/core_fixture.h"
#include "models/task.h"
#include "state/store_fixture.h"
#include "support/test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;
using namespace std::chrono_literals;

TEST(MutationTracker, TouchStampsNotifiesOnceAndSavesLater) {
  StoreFixture f;
  auto a = TaskNote::make("a");
  auto b = TaskNote::make("b");
  a->setUnsaved(false);
  b->setUnsaved(false);
  FakeClock clock(DateTime::local(2026, 3, 7, 9));
  f.tracker.touch({a, b});
  for (const auto& r : {a, b}) {
    EXPECT_EQ(r->updatedAt, DateTime::local(2026, 3, 7, 9));
    EXPECT_TRUE(r->dirty);
    EXPECT_TRUE(r->unsaved());
    EXPECT_EQ(r->editCount, 1);
  }
  EXPECT_EQ(f.tracker.markEpoch(), 2);
  ASSERT_EQ(f.notifications.size(), 1u);
  EXPECT_EQ(f.notifications[0].size(), 2u);
  EXPECT_TRUE(f.tracker.savePending());
  EXPECT_EQ(f.saves, 0);

  const DateTime before = a->updatedAt;
  clock.advance(1h);
  f.tracker.touchDerived({a});
  EXPECT_EQ(a->updatedAt, before);
  EXPECT_EQ(a->editCount, 2);
}

TEST(MutationTracker, BurstOfTouchesSavesOnceAfterTheLast) {
  StoreFixture f;
  auto a = TaskNote::make("a");
  auto* timer = f.tracker.findChild<QTimer*>(QStringLiteral("saveTimer"));
  ASSERT_TRUE(timer);
  // A coarse timer may fire up to 5 % early: the save would come before the
  // delay.
  EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
  for (int i = 0; i < 10; ++i) {
    f.tracker.touch({a});
    EXPECT_TRUE(f.tracker.savePending());
  }
  EXPECT_EQ(f.saves, 0);
  // A touch starts the wait again, so the save comes a whole delay after
  // the last touch: a quarter of the delay gone, one more touch refills it.
  const int quarter = int(MutationTracker::kSaveDelay.count()) / 4;
  const int threeQuarters = int(MutationTracker::kSaveDelay.count()) - quarter;
  ASSERT_TRUE(QTest::qWaitFor([&] { return timer->remainingTime() < threeQuarters; }, 5000));
  f.tracker.touch({a});
  EXPECT_GT(timer->remainingTime(), threeQuarters);
  EXPECT_EQ(f.saves, 0);
  ASSERT_TRUE(fireTimer(timer, MutationTracker::kSaveDelay));
  EXPECT_EQ(f.saves, 1);
  EXPECT_FALSE(f.tracker.savePending()) << "one save for the burst";
}

TEST(MutationTracker, BatchesCollectAndNotifyOnce) {
  StoreFixture f;
  auto a = TaskNote::make("a");
  auto b = TaskNote::make("b");
  f.tracker.touch({});  // a save is pending
  EXPECT_EQ(f.notifications.back().size(), 0u);
  f.tracker.beginBatch();
  EXPECT_FALSE(f.tracker.savePending());
  f.tracker.touch({a});
  f.tracker.touch({a});
  f.tracker.touchDerived({b});
  f.tracker.touch({a});
  EXPECT_EQ(a->editCount, 0);
  f.tracker.endBatch();
  EXPECT_EQ(a->editCount, 1);
  EXPECT_EQ(b->editCount, 1);
  ASSERT_EQ(f.notifications.size(), 2u);
  EXPECT_EQ(f.notifications.back().size(), 2u);
  EXPECT_TRUE(f.tracker.savePending());

  // An empty batch still notifies but leaves no save behind.
  f.tracker.beginBatch();
  f.tracker.endBatch();
  EXPECT_EQ(f.notifications.size(), 3u);
  EXPECT_TRUE(f.notifications.back().empty());
  EXPECT_FALSE(f.tracker.savePending());

  f.tracker.endBatch();  // no batch open
  EXPECT_EQ(f.notifications.size(), 3u);
}

TEST(MutationTracker, PokeSyncAndObjectsWithoutSyncFields) {
  StoreFixture f;
  struct Profile : ModelObject {};
  auto profile = std::make_shared<Profile>();
  f.tracker.pokeSync();
  EXPECT_EQ(f.tracker.markEpoch(), 1);
  EXPECT_FALSE(f.tracker.savePending());
  f.tracker.touch({profile});
  EXPECT_EQ(f.tracker.markEpoch(), 1);  // not stamped
  EXPECT_EQ(f.notifications.back().front(), profile);
  f.tracker.cancelPendingSave();
  EXPECT_FALSE(f.tracker.savePending());
}

namespace {

// Warnings printed while it lives.
class WarningCapture {
 public:
  WarningCapture() : previous_(qInstallMessageHandler(&WarningCapture::handle)) { current_ = this; }
  ~WarningCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList lines;

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (current_ && type == QtWarningMsg) current_->lines.append(message);
  }
  static inline WarningCapture* current_ = nullptr;
  QtMessageHandler previous_;
};

}  // namespace

// An edit through a copy no store holds would be saved by no one and undone
// by nothing: the tracker will not stamp it. Debug builds stop right there.
TEST(MutationTracker, RefusesToStampARecordNoStoreHolds) {
  CoreFixture f;
  f.undo.enable();
  const auto held = std::make_shared<Task>(Task::Args{.id = "t", .name = "held"});
  f.tasks.add(held);
  held->setUnsaved(false);
  const auto copy = std::make_shared<Task>(*held);
  copy->name = "lost";
#ifdef QT_NO_DEBUG
  WarningCapture warnings;
  f.tracker.touch({copy});
  f.tracker.beginBatch();
  f.tracker.touch({copy});
  f.tracker.endBatch();
  EXPECT_FALSE(copy->dirty);
  EXPECT_EQ(copy->editCount, 0);
  EXPECT_EQ(f.tracker.markEpoch(), 0);
  EXPECT_FALSE(f.undo.canUndo());
  EXPECT_EQ(f.tasks.unsavedCount(), 0u);
  EXPECT_EQ(
      warnings.lines.filter("Refused to stamp tasks \"t\": no store holds this object").size(), 2);

  // A record touched in a batch and dropped before it ends was held when it
  // changed: it is passed over without a word.
  const auto dropped = std::make_shared<Task>(Task::Args{.id = "d", .name = "dropped"});
  f.tasks.add(dropped);
  f.tracker.beginBatch();
  f.tracker.touch({dropped});
  f.tasks.hardRemove(*dropped);
  f.tracker.endBatch();
  EXPECT_FALSE(dropped->dirty);
  EXPECT_EQ(warnings.lines.size(), 2);
#else
  EXPECT_DEATH(f.tracker.touch({copy}), "no store holds this object");
#endif
  f.tracker.touch({held});
  EXPECT_TRUE(held->dirty);
  EXPECT_EQ(f.tasks.unsavedCount(), 1u);
}

TEST(MutationTracker, NewIdsAreVersionFourUuids) {
  QSet<QString> seen;
  for (int i = 0; i < 100; ++i) {
    const QString id = MutationTracker::newId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id[14], QLatin1Char('4'));
    EXPECT_EQ(id, id.toLower());
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100);
}
