/*
 * Runs computeOverlapLayout on small sets of spans and compares the slot of each id, where left
 * and width are fractions of the full width. Spans that start close together share the width as
 * columns, while one that starts much later is drawn inset over the earlier one.
 */
#include "util/overlap_layout.h"

#include <gtest/gtest.h>

using namespace lumenfold;

namespace {

EventSpan span(int start, int end, const char* id) { return {start, end, QString::fromLatin1(id)}; }

void expectSlots(const OverlapSlots& got, const OverlapSlots& want) {
  // Equal sizes plus a lookup of each wanted id rule out extra slots as well.
  ASSERT_EQ(got.size(), want.size());
  for (auto it = want.cbegin(); it != want.cend(); ++it) {
    ASSERT_TRUE(got.contains(it.key())) << it.key().toStdString();
    EXPECT_NEAR(got[it.key()].left, it->left, 1e-9) << it.key().toStdString();
    EXPECT_NEAR(got[it.key()].width, it->width, 1e-9) << it.key().toStdString();
  }
}

}  // namespace

TEST(OverlapLayout, Table) {
  // A nested span is inset by 0.06 of its parent's width and keeps 0.94 of it. Two levels down,
  // that makes a left edge of 0.06 + 0.0564 = 0.1164.
  const double nested2 = 0.06 + 0.94 * 0.06;
  const struct {
    const char* name;
    QList<EventSpan> spans;
    OverlapSlots want;
  } cases[] = {
      {"empty", {}, {}},
      {"alone", {span(60, 90, "a")}, {{"a", {0, 1}}}},
      {"equal spans: lower id first",
       {span(0, 60, "b"), span(0, 60, "a")},
       {{"a", {0, 0.5}}, {"b", {0.5, 0.5}}}},
      {"touching spans are separate clusters",
       {span(0, 60, "a"), span(60, 120, "b")},
       {{"a", {0, 1}}, {"b", {0, 1}}}},
      {"later start nests",
       {span(0, 120, "a"), span(60, 90, "b")},
       {{"a", {0, 1}}, {"b", {0.06, 0.94}}}},
      {"close start joins the nested group",
       {span(0, 120, "a"), span(60, 90, "b"), span(70, 80, "c")},
       {{"a", {0, 1}}, {"b", {0.06, 0.47}}, {"c", {0.53, 0.47}}}},
      // a overlaps b and c, which do not overlap: both take column 1.
      {"shared column",
       {span(0, 60, "a"), span(0, 20, "b"), span(20, 40, "c")},
       {{"a", {0, 0.5}}, {"b", {0.5, 0.5}}, {"c", {0.5, 0.5}}}},
      // c has no overlapping neighbour to its right and spans to the count.
      {"span to the column count",
       {span(0, 60, "a"), span(0, 20, "b"), span(25, 60, "c"), span(5, 20, "d")},
       {{"a", {0, 1.0 / 3}},
        {"b", {1.0 / 3, 1.0 / 3}},
        {"d", {2.0 / 3, 1.0 / 3}},
        {"c", {1.0 / 3, 2.0 / 3}}}},
      {"two levels deep",
       {span(0, 300, "a"), span(60, 240, "b"), span(120, 180, "c")},
       {{"a", {0, 1}}, {"b", {0.06, 0.94}}, {"c", {nested2, 0.94 * 0.94}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With 30 passed here, starts 20 or 25 apart become columns and starts 60 apart nest.
    expectSlots(computeOverlapLayout(c.spans, 30), c.want);
  }
}

TEST(OverlapLayout, LeavesInputAlone) {
  const QList<EventSpan> spans{span(60, 90, "b"), span(0, 120, "a")};
  const QList<EventSpan> before = spans;
  computeOverlapLayout(spans, 30);
  ASSERT_EQ(spans.size(), before.size());
  // b starts later but stands first, so sorting the caller's list in place would show here.
  EXPECT_EQ(spans[0].id, before[0].id);
}
