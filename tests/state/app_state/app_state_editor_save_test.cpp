/*
 * Checks that an editor's save stays whole even when the series operation would leave the edited
 * record alone. Each EditorSave writes a field into a live record of the fixture, calls a task or
 * event operation, and hands the record back. The test then looks for the unsaved and dirty marks,
 * a single undo entry, and a model that returns to its first state on undo and to the saved one on
 * redo. As the field is written before the operation runs, the entry must still restore the value
 * from before that write.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_state_operations_fixture.h"

namespace lumenfold::test {
namespace {

// An editor's save: the user's changes are written into the live record,
// then the series operation is called, which must carry the record.
struct EditorSave {
  const char* name;
  const char* label;
  // Answers the record written to.
  std::function<std::shared_ptr<SyncEntity>(OperationsFixture&)> save;
};

// GoogleTest finds this by its name and prints the case's name in messages, where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const EditorSave& c, std::ostream* os) { *os << c.name; }

class EditorSaveTest : public ::testing::TestWithParam<EditorSave> {};

TEST_P(EditorSaveTest, TheEditedRecordIsSavedSyncedAndUndoneInTheSameEntry) {
  OperationsFixture f;
  f.make.task("loose", {.seriesId = "RS"});
  for (RecordStoreBase* store : f.app.allStores()) {
    // Clears the marks left by the set-up, so an unsaved mark found later comes from the save
    // itself.
    store->forEachEntity([](const auto& record) { record->setUnsaved(false); });
  }
  const auto start = modelJson(f.app);

  const auto record = GetParam().save(f);
  const auto saved = modelJson(f.app);
  EXPECT_TRUE(record->unsaved()) << "not saved";
  EXPECT_TRUE(record->dirty) << "not synced";
  ASSERT_EQ(f.app.undo().undoStack().size(), 1u);
  EXPECT_EQ(f.app.undo().undoLabel(), GetParam().label);

  f.app.undo().undo();
  const auto undone = withoutNewTombstones(start, modelJson(f.app));
  // Compares inside EXPECT_TRUE so that a failure shows the first difference and not two whole
  // models.
  EXPECT_TRUE(undone == start) << firstDifference(start, undone).toStdString();
  f.app.undo().redo();
  const auto redone = modelJson(f.app);
  EXPECT_TRUE(redone == saved) << firstDifference(saved, redone).toStdString();
}

const Recurrence kWeekly(RecurrenceFreq::weekly);

INSTANTIATE_TEST_SUITE_P(
    Series, EditorSaveTest,
    ::testing::Values(
        // "This and following" reaches no undated member, the edited one included.
        EditorSave{"undatedMemberThisAndFollowing", "Edit task",
                   [](auto& f) {
                     const auto t = f.task("loose");
                     t->name = "Edited";
                     // Passes the task's own recurrence back, so the new name is the only change
                     // the save has to carry.
                     f.app.applyTaskEdit(t, SeriesScope::future, t->recurrence, false);
                     return t;
                   }},
        // A shared record keeps its rule; the edit still counts.
        EditorSave{"sharedTaskGivenARepeatingRule", "Edit task",
                   [](auto& f) {
                     const auto t = f.task("s1");
                     t->name = "Edited";
                     f.app.setTaskRecurrence(t, kWeekly);
                     return t;
                   }},
        EditorSave{"sharedTaskEditedWithANewRepeatingRule", "Edit task",
                   [](auto& f) {
                     const auto t = f.task("s1");
                     t->name = "Edited";
                     // Unlike the case above, the rule comes as part of an edit to the whole
                     // series, by another route that must keep the name as well.
                     f.app.applyTaskEdit(t, SeriesScope::all, kWeekly, true);
                     return t;
                   }},
        EditorSave{"sharedEventGivenARepeatingRule", "Edit event",
                   [](auto& f) {
                     const auto e = f.event("sh");
                     e->notes = "Edited";
                     f.app.setEventRecurrence(e, kWeekly);
                     return e;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenfold::test
