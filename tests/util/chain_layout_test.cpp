#include "util/chain_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

namespace lumenfold {
void PrintTo(const ChainStart& s, std::ostream* os) {
  *os << "(" << s.id.toStdString() << ", " << s.start << ")";
}
}  // namespace lumenfold

using namespace lumenfold;

namespace {

using Starts = QList<ChainStart>;

// A head that sat at [0, 30) before the gesture, moved by `shift` minutes.
Starts moveHead(int shift, const QList<ChainSlot>& followers, const QList<HardSpan>& hard = {},
                int minGap = 10, const QList<ChainSlot>& dependents = {},
                const QHash<QString, QStringList>& prereqs = {}) {
  return layoutChainFollowers("H", 30 + shift, shift, 30, followers, hard, minGap, dependents,
                              prereqs);
}

}  // namespace

TEST(ChainLayout, FollowersKeepTheirSpacing) {
  EXPECT_EQ(moveHead(30, {{"A", 40, 20}, {"B", 80, 10}}), (Starts{{"A", 70}, {"B", 110}}));
  // Shrinking the head pulls them along too.
  EXPECT_EQ(layoutChainFollowers("H", 20, 0, 30, {{"A", 40, 20}, {"B", 80, 10}}, {}, 10, {}),
            (Starts{{"A", 30}, {"B", 70}}));
  // An overlap with the slot before stays an overlap of the same size.
  EXPECT_EQ(moveHead(20, {{"A", 15, 30}}), (Starts{{"A", 35}}));
  EXPECT_EQ(moveHead(-10, {{"A", 15, 30}}), (Starts{{"A", 5}}));
}

TEST(ChainLayout, FarFollowersStayUntilCrowded) {
  // A follower 120 minutes behind the head's old end.
  const struct {
    int shift, start;
  } cases[] = {{-40, 150}, {0, 150}, {110, 150}, {111, 151}, {200, 240}};
  for (const auto& c : cases) {
    EXPECT_EQ(moveHead(c.shift, {{"A", 150, 20}}), (Starts{{"A", c.start}})) << c.shift;
  }
  // A gap of exactly 90 is still spacing to keep; 91 is a far follower.
  EXPECT_EQ(moveHead(5, {{"A", 120, 20}}), (Starts{{"A", 125}}));
  EXPECT_EQ(moveHead(5, {{"A", 121, 20}}), (Starts{{"A", 121}}));
  EXPECT_EQ(moveHead(-5, {{"A", 120, 20}}), (Starts{{"A", 115}}));
  EXPECT_EQ(moveHead(-5, {{"A", 121, 20}}), (Starts{{"A", 121}}));
  // Every follower is listed, also one that did not move.
  EXPECT_EQ(moveHead(0, {{"A", 40, 20}}), (Starts{{"A", 40}}));
}

TEST(ChainLayout, FollowersPushedLaterHopHardSpans) {
  // Gap 20 to the head; a hard span moves it to its end plus that gap.
  EXPECT_EQ(moveHead(30, {{"A", 50, 20}}, {{85, 120}}), (Starts{{"A", 140}}));
  // And again over one right behind, then the next follower keeps its gap.
  EXPECT_EQ(moveHead(30, {{"A", 50, 20}, {"B", 75, 10}}, {{85, 120}, {145, 150}}),
            (Starts{{"A", 170}, {"B", 195}}));
  // A gap smaller than the minimum gap jumps by the minimum gap.
  EXPECT_EQ(moveHead(30, {{"A", 35, 20}}, {{70, 80}}, 15), (Starts{{"A", 95}}));
  // A far follower lands minGap behind the hard span.
  EXPECT_EQ(moveHead(150, {{"A", 150, 20}}, {{185, 200}}), (Starts{{"A", 210}}));
  // A hard span it already sat across does not push it off.
  EXPECT_EQ(moveHead(30, {{"A", 40, 20}}, {{50, 90}}), (Starts{{"A", 70}}));
}

TEST(ChainLayout, FollowersPulledEarlierAvoidHardSpans) {
  const struct {
    const char* name;
    int shift;
    ChainSlot follower;
    QList<HardSpan> hard;
    int start;
  } cases[] = {
      // Lands on [70, 90): sits minGap above it, clear of the head's new end.
      {"above", -20, {"A", 100, 20}, {{70, 90}}, 40},
      // No room above without running into the head: goes below, earlier than before.
      {"below", -25, {"A", 100, 20}, {{20, 85}}, 95},
      // Below would be later than where it was: it stays.
      {"below capped", -15, {"A", 100, 20}, {{40, 95}}, 100},
      // Below runs into another hard span: it stays.
      {"below blocked", -25, {"A", 100, 20}, {{20, 85}, {96, 100}}, 100},
      // Already across the hard span at its old place: pulled straight through.
      {"overlapped", -20, {"A", 100, 20}, {{90, 105}}, 80},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moveHead(c.shift, {c.follower}, c.hard), (Starts{{"A", c.start}})) << c.name;
  }
  // B overlapped A by 10 minutes and may not climb further above it, so it
  // goes below the hard span instead.
  EXPECT_EQ(moveHead(-30, {{"A", 20, 40}, {"B", 50, 20}}, {{15, 25}}),
            (Starts{{"A", -10}, {"B", 35}}));
}

TEST(ChainLayout, JumpsStopAfterSixtyFour) {
  // 5-minute hard spans every 20 minutes; each jump lands on the next one.
  QList<HardSpan> hard;
  for (int k = 0; k < 100; ++k) hard.append({60 + 20 * k, 65 + 20 * k});
  EXPECT_EQ(moveHead(20, {{"A", 40, 10}}, hard), (Starts{{"A", 55 + 20 * 64}}));
  // A dependent pushed into such a wall stops after 64 passes.
  QList<HardSpan> wall;
  for (int k = 0; k < 100; ++k) wall.append({40 + 20 * k, 45 + 20 * k});
  EXPECT_EQ(moveHead(0, {}, wall, 10, {{"D", 25, 10}}), (Starts{{"D", 55 + 20 * 62}}));
  // Fewer spans: it gets past all of them.
  hard.resize(10);
  EXPECT_EQ(moveHead(20, {{"A", 40, 10}}, hard), (Starts{{"A", 255}}));
}

TEST(ChainLayout, MakingRoomForANewEvent) {
  // A 30-minute event at minute 0, nothing in the chain.
  EXPECT_EQ(layoutChainFollowers("N", 30, 0, 30, {}, {}, 10, {{"S", 10, 20}}), (Starts{{"S", 40}}));
  EXPECT_EQ(layoutChainFollowers("N", 30, 0, 30, {}, {}, 10, {{"S", 50, 20}}), Starts{});
  EXPECT_EQ(layoutChainFollowers("N", 30, 0, 30, {}, {}, 10, {}), Starts{});
  // Touching is not overlapping, and a minimum gap of 0 may leave them touching.
  EXPECT_EQ(layoutChainFollowers("N", 30, 0, 30, {}, {}, 10, {{"S", 30, 20}}), Starts{});
  EXPECT_EQ(layoutChainFollowers("N", 30, 0, 30, {}, {}, 0, {{"S", 10, 20}}), (Starts{{"S", 30}}));
}

TEST(ChainLayout, DependentsGiveWay) {
  const QList<ChainSlot> behind = {{"D1", 40, 100}, {"D2", 160, 20}, {"D3", 300, 10}};
  // D1 goes behind the head, D2 keeps its 20 minutes to D1, D3 is far and untouched.
  EXPECT_EQ(moveHead(20, {}, {}, 10, behind), (Starts{{"D1", 60}, {"D2", 180}}));
  // Pushed further, the far gap closes to minGap, and only then does D3 move.
  EXPECT_EQ(moveHead(130, {}, {}, 10, behind), (Starts{{"D1", 170}, {"D2", 290}, {"D3", 320}}));
  // A follower that now covers a dependent pushes it behind its new end.
  EXPECT_EQ(moveHead(30, {{"A", 40, 20}}, {}, 10, {{"D", 75, 10}}),
            (Starts{{"A", 70}, {"D", 100}}));
  // A hard span: jumped unless the dependent already overlapped it.
  EXPECT_EQ(moveHead(0, {}, {{45, 60}}, 10, {{"D", 20, 20}}), (Starts{{"D", 70}}));
  EXPECT_EQ(moveHead(0, {}, {{45, 60}}, 10, {{"D", 20, 30}}), (Starts{{"D", 40}}));
  // Moving the head earlier never pulls a dependent along.
  EXPECT_EQ(moveHead(-30, {{"A", 40, 20}}, {}, 10, {{"D", 70, 10}}), (Starts{{"A", 10}}));
}

TEST(ChainLayout, DependentsWaitForTheirPrerequisites) {
  // A ends 40 minutes before D; the head moved 150 later carries A past D.
  const QList<ChainSlot> followers = {{"A", 40, 20}};
  const QList<ChainSlot> dependent = {{"D", 100, 10}};
  const QHash<QString, QStringList> onA = {{"D", {"A"}}};
  EXPECT_EQ(moveHead(150, followers, {}, 10, dependent, onA), (Starts{{"A", 190}, {"D", 220}}));
  EXPECT_EQ(moveHead(150, followers, {}, 10, dependent), (Starts{{"A", 190}}));
  // With minGap 0 it may touch; a smaller old gap is kept instead of minGap.
  EXPECT_EQ(moveHead(150, followers, {}, 0, dependent, onA), (Starts{{"A", 190}, {"D", 210}}));
  EXPECT_EQ(moveHead(150, followers, {}, 10, {{"D", 65, 10}}, onA),
            (Starts{{"A", 190}, {"D", 215}}));
  // A dependent that began before its prerequisite ended ignores it.
  EXPECT_EQ(moveHead(150, followers, {}, 10, {{"D", 55, 10}}, onA), (Starts{{"A", 190}}));
  // The head counts as a prerequisite too; unknown ids are skipped.
  EXPECT_EQ(moveHead(150, {}, {}, 10, dependent, {{"D", {"nope", "H"}}}), (Starts{{"D", 190}}));
  EXPECT_EQ(moveHead(100, {}, {}, 10, {{"D", 25, 10}}, {{"D", {"H"}}}), Starts{});
}

// Random chains against the rules every caller relies on.
TEST(ChainLayout, RandomLayoutsKeepTheirPromises) {
  std::mt19937 rng(20260307);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  for (int round = 0; round < 400; ++round) {
    const int headStart = pick(0, 300);
    const int oldHeadEnd = headStart + pick(5, 120);
    const int newHeadStart = headStart + pick(-200, 200);
    const int newHeadEnd = newHeadStart + pick(5, 180);
    const int minGap = pick(0, 60);

    QList<ChainSlot> followers;
    int at = oldHeadEnd;
    for (int i = pick(0, 1) ? pick(1, 5) : 0; i > 0; --i) {
      at += pick(-20, 150);
      followers.append({QStringLiteral("F%1").arg(i), at, pick(5, 60)});
      at = followers.last().end();
    }
    QList<ChainSlot> dependents;
    int start = headStart;
    for (int i = pick(0, 8); i > 0; --i) {
      start += pick(1, 120);
      dependents.append({QStringLiteral("D%1").arg(i), start, pick(5, 90)});
    }
    QList<HardSpan> hard;
    for (int i = pick(0, 6); i > 0; --i) {
      const int s = pick(-100, 900);
      hard.append({s, s + pick(5, 90)});
    }
    std::sort(hard.begin(), hard.end(), [](auto& a, auto& b) { return a.start < b.start; });
    QHash<QString, QStringList> prereqs;
    for (const ChainSlot& d : dependents) {
      if (pick(0, 3) == 0) prereqs[d.id] = {"H"};
      if (!followers.isEmpty() && pick(0, 2) == 0) {
        prereqs[d.id].append(followers[pick(0, followers.size() - 1)].id);
      }
    }

    const Starts result = layoutChainFollowers("H", newHeadEnd, newHeadStart, oldHeadEnd, followers,
                                               hard, minGap, dependents, prereqs);
    SCOPED_TRACE(::testing::Message() << "round " << round);

    // Every follower, in order, then moved dependents only, in order, never earlier.
    ASSERT_GE(result.size(), followers.size());
    struct Span {
      int start, end;
    };
    QList<Span> placed = {{newHeadStart, newHeadEnd}};
    for (qsizetype i = 0; i < followers.size(); ++i) {
      ASSERT_EQ(result[i].id, followers[i].id);
      placed.append({result[i].start, result[i].start + followers[i].duration});
    }
    qsizetype next = followers.size();
    for (const ChainSlot& d : dependents) {
      int newStart = d.start;
      if (next < result.size() && result[next].id == d.id) {
        newStart = result[next++].start;
        EXPECT_GT(newStart, d.start) << d.id.toStdString();
      }
      // Wherever it ends up, it is clear of the head, the followers and any
      // hard span it was not already across.
      for (const Span& p : placed) {
        EXPECT_FALSE(intervalsOverlap(p.start, p.end, newStart, newStart + d.duration))
            << d.id.toStdString();
      }
      for (const HardSpan& h : hard) {
        if (intervalsOverlap(h.start, h.end, d.start, d.end())) continue;
        EXPECT_FALSE(intervalsOverlap(h.start, h.end, newStart, newStart + d.duration))
            << d.id.toStdString();
      }
    }
    EXPECT_EQ(next, result.size());
  }
}
