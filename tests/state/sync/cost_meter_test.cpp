/*
 * Checks the meter that counts cloud reads, writes and deletes, and the text form of the sync
 * cursor. The meter keeps one set of figures for the run and one for the lifetime; counting raises
 * both, while seeding sets the lifetime figures alone. Its change signal is queued, so a test has
 * to run the queue before it looks at the number of notifications.
 */
#include <gtest/gtest.h>

#include "../app_state/app_state_fixture.h"
#include "state/sync/cost_meter.h"
#include "state/sync/fs_cursor.h"

namespace lumenfold::test {
namespace {

TEST(CostMeterTest, CountsOfOneTurnNotifyOnce) {
  CostMeter meter;
  int notified = 0;
  QObject::connect(&meter, &CostMeter::changed, [&] { ++notified; });
  meter.addReads(1);
  meter.addReads(1);
  meter.addReads(1);
  EXPECT_EQ(notified, 0) << "the notification waits for the turn to end";
  runQueued();
  EXPECT_EQ(meter.runReads(), 3);
  EXPECT_EQ(meter.totalReads(), 3);
  EXPECT_EQ(notified, 1);

  // Zero and negative amounts are dropped, so a count cannot be lowered this way.
  meter.addReads(0);
  meter.addWrites(-2);
  runQueued();
  EXPECT_EQ(notified, 1) << "nothing counted, nothing scheduled";
  EXPECT_EQ(meter.runWrites(), 0);

  meter.addWrites(2);
  runQueued();
  EXPECT_EQ(notified, 2) << "a later turn notifies again";
}

TEST(CostMeterTest, SeedingSetsLifetimeTotalsOnly) {
  CostMeter meter;
  meter.addReads(5);
  meter.seedTotals(10, 4, 1);
  meter.addDeletes();
  // Seeding replaces the 5 reads counted before it, giving a total of 10 and not 15. The delete
  // comes after the seed, so it adds to it: 1 + 1 = 2.
  EXPECT_EQ(meter.totalsJson(), Json({{"r", 10}, {"w", 4}, {"d", 2}}));
  EXPECT_EQ(meter.runReads(), 5);
  EXPECT_EQ(meter.runDeletes(), 1);
}

TEST(FsCursorTest, DecodesOnlyTwoIntegerParts) {
  const std::pair<std::optional<QString>, std::optional<FsCursor>> cases[] = {
      {std::nullopt, std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("1"), std::nullopt},
      {QStringLiteral("1:x"), std::nullopt},
      {QStringLiteral("1:"), std::nullopt},
      {QStringLiteral("1:2:3"), std::nullopt},
      {QStringLiteral("5:7"), FsCursor{5, 7}},
      {QStringLiteral("1700000000:999999999"), FsCursor{1700000000, 999999999}},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(FsCursor::decode(stored), expected) << stored.value_or(QStringLiteral("<none>")).toStdString();
  }
  EXPECT_EQ(FsCursor({5, 7}).encode(), QStringLiteral("5:7"));
  // The first part decides: {5, 9} sorts before {6, 0} although 9 is greater than 0. The second
  // part counts only when the first is equal.
  EXPECT_LT(FsCursor({5, 9}).compareTo({6, 0}), 0);
  EXPECT_GT(FsCursor({6, 1}).compareTo({6, 0}), 0);
}

}  // namespace
}  // namespace lumenfold::test
