/*
 * Checks labels and modes on records, and the tag records behind them. Labels form a list of ids
 * on the record itself, while a mode is a single id that spreads from a goal to its tasks and
 * their events. Tests create their records first and enable undo afterwards where they count
 * entries, so the stack holds the tested calls alone. Besides the values, they check that a
 * refused or empty change leaves no undo entry, and that deleting a tag is undone in one step.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_state_fixture.h"

namespace lumenfold::test {
namespace {

// Plain ids. The first two tests use them without creating such tags, as the calls work on the id
// and do not need the record.
const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");

// Adding A twice keeps both, and removing it once turns A, A, B into A, B. The stack ends at four
// entries, one for each of the four calls.
TEST(AppStateTagsTest, LabelsAreAMultisetAndRemovingTakesOneOccurrence) {
  AppState app;
  ModelRecords make{app};
  const auto task = make.task("t");
  app.undo().enable();
  app.addLabel(task, A);
  app.addLabel(task, A);
  app.addLabel(task, B);
  EXPECT_EQ(task->labelIds, (QStringList{A, A, B}));
  app.removeLabel(task, A);
  EXPECT_EQ(task->labelIds, (QStringList{A, B}));
  EXPECT_EQ(app.undo().undoLabel(), "Edit tags");
  EXPECT_EQ(app.undo().undoStack().size(), 4u);
}

// The mode travels from the goal to the task through goalId and on to the event that lists the
// task. Three records change but one undo entry covers them, and clearing takes the same path.
TEST(AppStateTagsTest, ModeSetOnAGoalReachesItsTasksAndTheirEvents) {
  AppState app;
  ModelRecords make{app};
  const auto goal = make.goal("g");
  const auto task = make.task("t", {.eventIds = {"e"}, .goalId = QStringLiteral("g")});
  const auto event = make.event("e", DateTime::local(2026, 3, 2, 9), {.taskIds = {"t"}});
  app.undo().enable();

  app.setMode(goal, A);
  EXPECT_EQ(task->modeId, A);
  EXPECT_EQ(event->modeId, A);
  EXPECT_EQ(app.undo().undoStack().size(), 1u);

  app.clearMode(goal);
  EXPECT_FALSE(task->modeId);
  EXPECT_FALSE(event->modeId);
}

// Holds a factory instead of a record, because a record needs the ModelRecords of the test's own
// AppState, which does not exist when the parameters are built.
struct RefusedCase {
  const char* name;
  std::function<ModelObjectPtr(ModelRecords&)> record;
};

class ViewOnlyTaggingTest : public ::testing::TestWithParam<RefusedCase> {};

// A tag on a shared record reaches every member, so viewers may not set one.
TEST_P(ViewOnlyTaggingTest, RefusedWithoutChangeOrEntry) {
  AppState app;
  ModelRecords make{app};
  make.tag("A");
  make.tag("M", TagKind::Mode);
  const auto record = GetParam().record(make);
  // Both casts are used without a null check, so a kind added to the list must derive from
  // SyncEntity and from Taggable.
  auto* entity = dynamic_cast<SyncEntity*>(record.get());
  entity->shareId = QStringLiteral("viewer");
  auto* taggable = dynamic_cast<Taggable*>(record.get());
  // Starting with label A and mode M gives every call something to change. Adding and then
  // removing A would end where it began, so the values alone could miss it; the dirty flag, epoch
  // and undo stack are compared for that reason.
  taggable->labelIds = {"A"};
  taggable->modeId = QStringLiteral("M");
  app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
  app.undo().enable();
  const qint64 epoch = app.markEpoch();

  app.addLabel(record, A);
  app.removeLabel(record, A);
  app.setMode(record, B);
  app.clearMode(record);

  EXPECT_EQ(taggable->labelIds, QStringList{"A"});
  EXPECT_EQ(taggable->modeId, "M");
  EXPECT_FALSE(entity->dirty);
  EXPECT_EQ(app.markEpoch(), epoch);
  EXPECT_TRUE(app.undo().undoStack().empty());

  // The record and the call are the same as before and the share alone differs, so the refusal
  // came from the share and not from the kind of record.
  entity->shareId = QStringLiteral("editor");
  app.addLabel(record, A);
  EXPECT_EQ(taggable->labelIds, (QStringList{"A", "A"})) << "an editor may";
}

INSTANTIATE_TEST_SUITE_P(
    Records, ViewOnlyTaggingTest,
    ::testing::Values(
        RefusedCase{"Task", [](ModelRecords& m) -> ModelObjectPtr { return m.task("t"); }},
        RefusedCase{"Event",
                    [](ModelRecords& m) -> ModelObjectPtr {
                      return m.event("e", DateTime::local(2026, 3, 2, 9));
                    }},
        RefusedCase{"Chapter", [](ModelRecords& m) -> ModelObjectPtr { return m.chapter("c"); }},
        RefusedCase{"Goal", [](ModelRecords& m) -> ModelObjectPtr { return m.goal("g"); }}),
    [](const auto& info) { return info.param.name; });

TEST(AppStateTagsTest, TagRecordsCreatedRenamedAndRecoloured) {
  AppState app;
  // Set before createTag, which takes the new tag's owner from it.
  app.users().uid = QStringLiteral("me");
  app.undo().enable();
  // The name is trimmed, so "  Focus " is stored as "Focus".
  const auto mode = app.createTag(TagKind::Mode, "  Focus ", 0xFF00FF00);
  EXPECT_EQ(mode->name, "Focus");
  EXPECT_EQ(mode->ownerId, "me");
  EXPECT_EQ(mode->colorValue, 0xFF00FF00);
  EXPECT_EQ(app.undo().undoLabel(), "Create tag");
  const auto label = app.createTag(TagKind::Label, "Home");
  const auto entries = app.undo().undoStack().size();

  // Three calls that must do nothing: a label takes no colour, a blank name is refused, and the
  // current name is no change. The entry count taken just before proves that none was recorded.
  app.setTagColor(label, 0xFF112233);
  app.renameTag(mode, "  ");
  app.renameTag(mode, "Focus");
  EXPECT_FALSE(label->colorValue);
  EXPECT_EQ(mode->name, "Focus");
  EXPECT_EQ(app.undo().undoStack().size(), entries) << "nothing changed, nothing recorded";

  app.setTagColor(mode, 0xFF112233);
  EXPECT_EQ(app.undo().undoLabel(), "Recolor tag");
  app.renameTag(mode, " Deep ");
  EXPECT_EQ(mode->name, "Deep");
  EXPECT_EQ(app.undo().undoLabel(), "Rename tag");

  EXPECT_EQ(app.tagsOfKind(TagKind::Label), (std::vector{label}));
  EXPECT_EQ(app.tagById(mode->id), mode);
  EXPECT_FALSE(app.tagById(std::nullopt));
}

// Five kinds of record carry the mode, and a leftover id on one of them would point at a tag that
// no longer exists. Deleting the tag and clearing those ids form one entry, so a single undo
// brings back the whole set.
TEST(AppStateTagsTest, DeletingAModeClearsItEverywhereAndOneUndoRestores) {
  AppState app;
  ModelRecords make{app};
  const auto mode = make.tag("M", TagKind::Mode);
  const auto task = make.task("t", {.modeId = QStringLiteral("M")});
  const auto goal = make.goal("g", {.modeId = QStringLiteral("M")});
  const auto event =
      make.event("e", DateTime::local(2026, 3, 2, 9), {.modeId = QStringLiteral("M")});
  const auto chapter = make.chapter("c");
  chapter->modeId = QStringLiteral("M");
  auto tmpl = std::make_shared<Template>(Template::Args{.id = "tp", .modeId = "M"});
  app.templateStore().add(tmpl);
  app.undo().enable();

  app.deleteTag(mode);
  EXPECT_FALSE(app.tagById(QStringLiteral("M")));
  for (const ModelObjectPtr& r : TouchList{task, goal, event, chapter, tmpl}) {
    EXPECT_FALSE(dynamic_cast<Taggable*>(r.get())->modeId);
  }
  EXPECT_EQ(app.undo().undoLabel(), "Delete tag");

  app.undo().undo();
  EXPECT_TRUE(app.tagById(QStringLiteral("M")));
  // Read back by id, not through the earlier pointers, so the checks hold even if undo puts other
  // objects into the stores.
  EXPECT_EQ(app.taskStore().byId("t")->modeId, "M");
  EXPECT_EQ(app.goalStore().byId("g")->modeId, "M");
  EXPECT_EQ(app.eventStore().byId("e")->modeId, "M");
  EXPECT_EQ(app.chapterStore().byId("c")->modeId, "M");
  EXPECT_EQ(app.templateStore().byId("tp")->modeId, "M");
}

}  // namespace
}  // namespace lumenfold::test
