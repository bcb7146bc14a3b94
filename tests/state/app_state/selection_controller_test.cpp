/*
 * Runs a table of cases against SelectionController, which holds ids of one kind, an anchor for
 * range selection and a changed signal. A case prepares a fresh controller, performs one action
 * and states the kind, ids, anchor and number of signals expected afterwards. Changes that alter
 * nothing must stay silent. A separate test at the end covers the membership queries.
 */
#include "state/app_state/selection_controller.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumenfold::test {
namespace {

using Kind = SelectionKind;

// One row of the table. The first function sets the scene and its signals aren't counted; the
// second is the action under test. The remaining fields are the state expected after it, where an
// empty optional means no kind or no anchor.
struct SelectionCase {
  const char* name;
  std::function<void(SelectionController&)> before;
  std::function<void(SelectionController&)> act;
  std::optional<Kind> kind;
  QStringList ids;
  std::optional<QString> anchor;
  int notifications;
};

// The order of ids on display, handed to rangeTo, which cuts the range out of it.
const QStringList kOrder = {"a", "b", "c", "d", "e", "f"};

void nothing(SelectionController&) {}
// Leaves "b" as the anchor, because the id toggled last becomes the anchor.
void tasksAB(SelectionController& s) {
  s.toggle(Kind::Task, "a");
  s.toggle(Kind::Task, "b");
}
// "f" is the last id in kOrder, so a range from here to a listed id runs upwards.
void anchorAtF(SelectionController& s) { s.toggle(Kind::Task, "f"); }

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, StateAndNotifications) {
  const SelectionCase& c = GetParam();
  SelectionController selection;
  c.before(selection);
  int notified = 0;
  // Connected only after the preparation, so the count covers the action alone.
  QObject::connect(&selection, &SelectionController::changed, [&] { ++notified; });
  c.act(selection);
  EXPECT_EQ(selection.kind(), c.kind);
  EXPECT_EQ(selection.ids(), c.ids);
  EXPECT_EQ(selection.anchorId(), c.anchor);
  // count and isNotEmpty must agree with ids, so the cases don't state them separately.
  EXPECT_EQ(selection.count(), c.ids.size());
  EXPECT_EQ(selection.isNotEmpty(), !c.ids.isEmpty());
  EXPECT_EQ(notified, c.notifications);
}

// A toggle moves the anchor even when it takes the id off: with "a" and "b" selected, toggling "a"
// leaves "b" selected and "a" as anchor. Once nothing is selected, kind and anchor are gone too.
// rangeTo acts as a toggle when the anchor is of another kind or the target isn't in the order, so
// "x" joins "f" rather than replacing it. The names become part of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, SelectionTest,
    ::testing::Values(
        SelectionCase{"ToggleOn",
                      nothing,
                      [](auto& s) { s.toggle(Kind::Task, "a"); },
                      Kind::Task,
                      {"a"},
                      "a",
                      1},
        SelectionCase{"ToggleAnotherKindStartsOver",
                      tasksAB,
                      [](auto& s) { s.toggle(Kind::Goal, "g"); },
                      Kind::Goal,
                      {"g"},
                      "g",
                      1},
        SelectionCase{"ToggleOffOneOfSeveralBecomesTheAnchor",
                      tasksAB,
                      [](auto& s) { s.toggle(Kind::Task, "a"); },
                      Kind::Task,
                      {"b"},
                      "a",
                      1},
        SelectionCase{"ToggleOffTheLast",
                      anchorAtF,
                      [](auto& s) { s.toggle(Kind::Task, "f"); },
                      std::nullopt,
                      {},
                      std::nullopt,
                      1},
        SelectionCase{"RangeUpwardsFromTheAnchor",
                      anchorAtF,
                      [](auto& s) { s.rangeTo(Kind::Task, "c", kOrder); },
                      Kind::Task,
                      {"c", "d", "e", "f"},
                      "f",
                      1},
        SelectionCase{"SecondRangeReplacesTheFirst",
                      anchorAtF,
                      [](auto& s) {
                        // Selects "c" to "f" and leaves the anchor at "f".
                        s.rangeTo(Kind::Task, "c", kOrder);
                        // Measured from "f" again, not from "c", so "c" and "d" drop out and "e"
                        // and "f" remain. Each call signals once, which makes two.
                        s.rangeTo(Kind::Task, "e", kOrder);
                      },
                      Kind::Task,
                      {"e", "f"},
                      "f",
                      2},
        SelectionCase{"RangeWithoutAnAnchorOfTheKindToggles",
                      anchorAtF,
                      [](auto& s) { s.rangeTo(Kind::Event, "c", kOrder); },
                      Kind::Event,
                      {"c"},
                      "c",
                      1},
        SelectionCase{"RangeToAnIdNotShownToggles",
                      anchorAtF,
                      [](auto& s) { s.rangeTo(Kind::Task, "x", kOrder); },
                      Kind::Task,
                      {"f", "x"},
                      "x",
                      1},
        SelectionCase{"ReplaceKeepsTheAnchor",
                      tasksAB,
                      [](auto& s) {
                        // The ids keep the order given, "d" before "c", and the anchor stays at
                        // "b" although "b" is no longer selected.
                        s.replace(Kind::Task, {"d", "c"});
                      },
                      Kind::Task,
                      {"d", "c"},
                      "b",
                      1},
        SelectionCase{"ReplaceWithTheSameSetIsSilent",
                      tasksAB,
                      [](auto& s) {
                        // The comparison ignores order: "b", "a" is the same set as "a", "b", so
                        // the old order stays and no signal is sent.
                        s.replace(Kind::Task, {"b", "a"});
                      },
                      Kind::Task,
                      {"a", "b"},
                      "b",
                      0},
        SelectionCase{"ReplaceSameIdsOtherKindNotifies",
                      tasksAB,
                      [](auto& s) {
                        // Equal ids aren't enough to stay silent, since the kind differs. The
                        // anchor id is carried over to the new kind.
                        s.replace(Kind::Event, {"a", "b"});
                      },
                      Kind::Event,
                      {"a", "b"},
                      "b",
                      1},
        SelectionCase{"ReplaceWithNothingClears",
                      tasksAB,
                      [](auto& s) { s.replace(Kind::Task, {}); },
                      std::nullopt,
                      {},
                      std::nullopt,
                      1},
        SelectionCase{"PruneDropsTheAnchorWhenItWent",
                      tasksAB,
                      [](auto& s) { s.prune([](const QString& id) { return id == "a"; }); },
                      Kind::Task,
                      {"a"},
                      std::nullopt,
                      1},
        SelectionCase{"PruneKeepsAnAnchorThatStays",
                      tasksAB,
                      [](auto& s) { s.prune([](const QString& id) { return id == "b"; }); },
                      Kind::Task,
                      {"b"},
                      "b",
                      1},
        SelectionCase{"PruneOfEverything",
                      tasksAB,
                      [](auto& s) { s.prune([](const QString&) { return false; }); },
                      std::nullopt,
                      {},
                      std::nullopt,
                      1},
        SelectionCase{"PruneThatRemovesNothingIsSilent",
                      tasksAB,
                      [](auto& s) { s.prune([](const QString&) { return true; }); },
                      Kind::Task,
                      {"a", "b"},
                      "b",
                      0},
        SelectionCase{
            "Clear", tasksAB, [](auto& s) { s.clear(); }, std::nullopt, {}, std::nullopt, 1},
        SelectionCase{"ClearWhenEmptyIsSilent",
                      nothing,
                      [](auto& s) { s.clear(); },
                      std::nullopt,
                      {},
                      std::nullopt,
                      0}),
    [](const auto& info) { return info.param.name; });

// An id counts as selected only together with its kind, so a task "a" must not make an event or
// goal with the same id look selected.
TEST(SelectionContainsTest, OnlyForTheSelectedKind) {
  SelectionController selection;
  selection.toggle(Kind::Task, "a");
  EXPECT_TRUE(selection.containsTask("a"));
  EXPECT_FALSE(selection.containsEvent("a"));
  EXPECT_FALSE(selection.containsGoal("a"));
  EXPECT_FALSE(selection.contains(Kind::Task, "b"));
}

}  // namespace
}  // namespace lumenfold::test
