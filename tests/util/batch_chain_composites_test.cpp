/*
 * Tests how coalesceBoundRuns folds neighbouring chain slots into one composite per run. Each test
 * passes slots as id, start and duration with a lookup made by keys(), then checks both halves of
 * the result: chainSlots, where a composite stands under its first member's id, and members, which
 * maps that id to its members' offsets from the composite's start. Slots left alone appear only in
 * chainSlots.
 */
#include "util/batch_chain_composites.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumenfold {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the slot's own
// namespace.
void PrintTo(const ChainSlot& s, std::ostream* os) {
  *os << "(" << s.id.toStdString() << ", " << s.start << ", " << s.duration << ")";
}
void PrintTo(const MemberOffset& m, std::ostream* os) {
  *os << "(" << m.id.toStdString() << ", " << m.offset << ")";
}
}  // namespace lumenfold

using namespace lumenfold;

namespace {

using Slots = QList<ChainSlot>;
using Members = QList<MemberOffset>;

// Run keys by slot id; ids not listed are outside every batch.
RunKeyLookup keys(QHash<QString, QString> map) {
  // The lambda owns the map, so the lookup outlives the call to keys(). nullopt means no key at
  // all, unlike a key that no other slot shares.
  return [map = std::move(map)](const QString& id) -> std::optional<QString> {
    const auto it = map.constFind(id);
    return it == map.cend() ? std::nullopt : std::optional<QString>(*it);
  };
}

}  // namespace

TEST(CoalesceBoundRuns, ARunBecomesOneComposite) {
  const CoalescedSlots out = coalesceBoundRuns({{"A", 0, 30}, {"B", 40, 20}, {"C", 70, 10}},
                                               keys({{"A", "A"}, {"B", "A"}, {"C", "A"}}));
  // Gaps count too: the latest end is 80, so the duration is 80 and not the slots' sum of 60.
  EXPECT_EQ(out.chainSlots, (Slots{{"A", 0, 80}}));
  ASSERT_EQ(out.members.size(), 1);
  EXPECT_EQ(out.members.value("A"), (Members{{"A", 0}, {"B", 40}, {"C", 70}}));

  // An earlier, longer member sets the composite's end.
  const CoalescedSlots longFirst =
      coalesceBoundRuns({{"A", 10, 100}, {"B", 40, 20}}, keys({{"A", "K"}, {"B", "K"}}));
  EXPECT_EQ(longFirst.chainSlots, (Slots{{"A", 10, 100}}));
  EXPECT_EQ(longFirst.members.value("A"), (Members{{"A", 0}, {"B", 30}}));
}

TEST(CoalesceBoundRuns, OnlyConsecutiveSlotsOfOneRunMerge) {
  const Slots input = {{"X", 0, 10},    {"Y", 20, 10},  {"A1", 40, 10},
                       {"A2", 60, 10},  {"S", 80, 10},  {"A3", 100, 10},
                       {"A4", 120, 10}, {"Z", 140, 10}, {"W", 160, 10}};
  // X and W have no key; Y and Z are runs of one; the A run is cut by S.
  const CoalescedSlots out = coalesceBoundRuns(input, keys({{"Y", "Y"},
                                                            {"A1", "A"},
                                                            {"A2", "A"},
                                                            {"S", "S"},
                                                            {"A3", "A"},
                                                            {"A4", "A"},
                                                            {"Z", "Z"}}));
  // A1 reaches to the end of A2 at 70, hence the duration 30; A3 likewise reaches 130. Both halves
  // share key A, yet each is named after its own first slot.
  EXPECT_EQ(out.chainSlots, (Slots{{"X", 0, 10},
                                   {"Y", 20, 10},
                                   {"A1", 40, 30},
                                   {"S", 80, 10},
                                   {"A3", 100, 30},
                                   {"Z", 140, 10},
                                   {"W", 160, 10}}));
  // Y, S and Z have keys but no neighbour sharing them, so they get no entry.
  EXPECT_EQ(out.members.size(), 2);
  EXPECT_EQ(out.members.value("A1"), (Members{{"A1", 0}, {"A2", 20}}));
  EXPECT_EQ(out.members.value("A3"), (Members{{"A3", 0}, {"A4", 20}}));

  // Slots without a key never merge, even side by side.
  const CoalescedSlots loose = coalesceBoundRuns({{"P", 0, 10}, {"Q", 10, 10}}, keys({}));
  EXPECT_EQ(loose.chainSlots, (Slots{{"P", 0, 10}, {"Q", 10, 10}}));
  EXPECT_TRUE(loose.members.isEmpty());

  const CoalescedSlots empty = coalesceBoundRuns({}, keys({}));
  EXPECT_TRUE(empty.chainSlots.isEmpty());
  EXPECT_TRUE(empty.members.isEmpty());
}
