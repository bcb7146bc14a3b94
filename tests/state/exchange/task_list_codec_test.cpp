/*
 * Runs the task-list codec in both directions over the in-memory stores that the fixture supplies.
 * Export is compared with a stored file, while import turns stored text or hand-built JSON into
 * live records that the tests look up by name. Because the codec works on the same stores, each
 * test reads the outcome from tasks, calendars, tags and touches. The refusal tests also check
 * those stores for leftovers, so a file must be turned down as a whole and not half imported.
 */
#include "state/exchange/task_list_codec.h"

#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "models/calendar.h"

using namespace lumenfold;
using lumenfold::test::at;
using lumenfold::test::ExchangeFixture;
using lumenfold::test::expectRefused;
using lumenfold::test::readFixture;

namespace {

struct TaskListCodecTest : ::testing::Test, ExchangeFixture {
  // The bases are constructed before this member, so the inherited stores already exist when the
  // codec takes them. The lambda reads uid when it is called, not when the codec is built.
  TaskListCodec codec{tasks, calendars, tags, tracker, [this] { return uid; }};
  std::shared_ptr<Calendar> errands;

  // Builds one list with tasks on both sides of the export's limits: A with a plain child, an
  // archived child that has a child of its own, an archived task directly in the list, and a task
  // in another list. The golden file depends on these values, so changing one here means changing
  // that file too.
  void buildErrands() {
    errands = std::make_shared<Calendar>(Calendar::Args{.id = "K1", .name = "Errands"});
    calendars.add(errands);
    // A fills many fields at once, among them ids such as E, X and G for which this builder makes
    // no record. The import test then shows which values survive the journey.
    auto a = task("A",
                  {.description = "milk, bread",
                   .assignedDate = DateTime::local(2026, 3, 2),
                   .dueDate = DateTime::local(2026, 3, 12),
                   .dueMinutes = 600,
                   .eventIds = {"E"},
                   .dependencyIds = {"X"},
                   .pathIds = {"P1"},
                   .modeId = "M1",
                   .labelIds = {"L1", "Gone"},
                   .isCompleted = true,
                   .toNextDay = true,
                   .createdAt = at(10, 0),
                   .goalId = "G",
                   .batchId = "b1",
                   .batchOrder = 1,
                   .batchGapBefore = 5,
                   .calendarId = "K1",
                   .location = "Shop",
                   .claimedBy = {"u1"}},
                  20);
    a->name = "Groceries";
    a->shareId = "s";
    // A1 names only its parent and no calendar: a subtask belongs to the list through the task
    // above it.
    task("A1", {.parentId = "A", .createdAt = at(10, 1)}, 0)->name = "Bags";
    task("A2", {.archived = true, .parentId = "A"});
    task("A2a", {.parentId = "A2"});
    task("B", {.archived = true, .calendarId = "K1"});
    task("C", {.calendarId = "Other"});
    colored("L1", TagKind::Label, "Urgent");
    colored("M1", TagKind::Mode, "Focus", 0xFFE3B341);
    colored("P1", TagKind::Path, "Path", 1);
    // A already carries this label id when the tag is soft-deleted, so the export meets a
    // reference to a tag that is no longer live.
    auto gone = colored("Gone", TagKind::Label, "Gone");
    tags.softDelete(*gone);
  }

  std::shared_ptr<Task> named(const QString& name, const QString& calendarId) const {
    for (const auto& t : tasks.live()) {
      // A UUID written with hyphens has 32 digits and 4 hyphens, 36 characters. The length tells
      // imported records from fixture records with short ids such as "A", which may bear the same
      // name.
      if (t->name == name && t->id.size() == 36) return t;
    }
    return nullptr;
  }
};

TEST_F(TaskListCodecTest, ExportMatchesTheGoldenFile) {
  buildErrands();
  EXPECT_EQ(codec.exportText(*errands), readFixture("errands.lumenlist"));
}

TEST_F(TaskListCodecTest, ATagFilterNullsTheModeAndDropsTheLabel) {
  buildErrands();
  // The set holds L1 alone, so mode M1 falls outside it and becomes null, while the label list
  // keeps its one permitted id. The document's tag section shrinks to that single tag as well.
  const Json document = codec.encode(*errands, QSet<QString>{"L1"});
  EXPECT_EQ(document["tasks"][0]["modeId"], nullptr);
  EXPECT_EQ(document["tasks"][0]["labelIds"], Json::array({"L1"}));
  EXPECT_EQ(document["tags"].size(), 1u);
}

TEST_F(TaskListCodecTest, ImportMakesANewListAndMatchesTagsWithoutMakingAny) {
  // The name differs from the exported "Urgent" only in case, which must still count as a match.
  // The label "Focus" below has the right name but the wrong kind for the exported mode.
  auto urgent = colored("Local", TagKind::Label, "urgent");
  colored("FocusLabel", TagKind::Label, "Focus");
  // Forgets what the setup above recorded, so that the touch counts at the end belong to the
  // import alone.
  clearTouches();

  auto list = codec.importText(readFixture("errands.lumenlist"));

  EXPECT_EQ(list->name, "Errands");
  EXPECT_EQ(list->ownerId, "u1");
  // Still the two tags made above: the unmatched mode was dropped rather than created.
  EXPECT_EQ(tags.live().size(), 2u);
  auto groceries = named("Groceries", list->id);
  auto bags = named("Bags", list->id);
  ASSERT_TRUE(groceries && bags);
  EXPECT_EQ(groceries->calendarId, list->id);
  EXPECT_EQ(groceries->labelIds, QStringList({urgent->id}));
  // Only a local mode named Focus would do.
  EXPECT_FALSE(groceries->modeId);
  EXPECT_TRUE(groceries->isCompleted);
  // A had an assigned date when it was built, but the import leaves it empty, whereas the due date
  // and its minutes come through.
  EXPECT_FALSE(groceries->assignedDate);
  EXPECT_EQ(groceries->dueDate, DateTime::local(2026, 3, 12));
  EXPECT_EQ(groceries->dueMinutes, 600);
  EXPECT_EQ(groceries->batchOrder, 1);
  ASSERT_TRUE(groceries->batchId);
  // A new batch id keeps the imported tasks apart from a local batch that may already be called
  // "b1".
  EXPECT_NE(*groceries->batchId, "b1");
  EXPECT_EQ(bags->parentId, groceries->id);
  // Only the top task points at the list; its child is reached through parentId.
  EXPECT_FALSE(bags->calendarId);
  // The whole import is reported in one touch. Its three entries match the new list, Groceries and
  // Bags.
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches.back().size(), 3u);
}

TEST_F(TaskListCodecTest, BatchesStayTogetherAndOrphansLoseTheirList) {
  // Four tasks share batch "b", but "o" names a parent that the document does not hold, and the
  // last entry has a number where an id string belongs. The list name is only spaces.
  Json document = {{"format", "lumenfold-tasklist"},
                   {"version", 2},
                   {"name", "  "},
                   {"tasks",
                    {{{"id", "a"}, {"name", "a"}, {"batchId", "b"}},
                     {{"id", "b"}, {"name", "b"}, {"batchId", "b"}},
                     {{"id", "c"}, {"name", "c"}, {"batchId", "b"}},
                     {{"id", "o"}, {"name", "o"}, {"parentId", "nowhere"}, {"batchId", "b"}},
                     {{"id", 7}, {"name", "skipped"}}}}};
  auto list = codec.instantiate(document);
  // A name of only white space counts as no name, so the fallback is used.
  EXPECT_EQ(list->name, "Imported list");
  std::optional<QString> batch;
  for (const QString name : {"a", "b", "c"}) {
    auto t = named(name, list->id);
    ASSERT_TRUE(t);
    // The first task sets the reference value and the later ones are compared with it, since the
    // new batch id cannot be known beforehand.
    if (!batch) batch = t->batchId;
    EXPECT_EQ(t->batchId, batch);
  }
  auto orphan = named("o", list->id);
  // A task whose parent is not in the file is still imported, but it is not raised to a top task
  // of the list: parent, list and batch are all cleared.
  EXPECT_FALSE(orphan->parentId);
  EXPECT_FALSE(orphan->calendarId);
  EXPECT_FALSE(orphan->batchId);
  // An entry with an unusable id is left out by itself, unlike a repeated id, which refuses the
  // whole file.
  EXPECT_FALSE(named("skipped", list->id));
}

TEST_F(TaskListCodecTest, ARepeatedIdRefusesTheWholeFile) {
  Json document = {{"format", "lumenfold-tasklist"},
                   {"tasks", {{{"id", "a"}, {"name", "one"}}, {{"id", "a"}, {"name", "two"}}}}};
  expectRefused([&] { codec.instantiate(document); }, "The file lists one record twice.");
  // Even the first "a", which is valid on its own, must not remain, and neither may the list.
  EXPECT_TRUE(calendars.live().empty());
  EXPECT_TRUE(tasks.live().empty());
}

TEST_F(TaskListCodecTest, TasksUnderThemselvesRefuseTheWholeFile) {
  // Without a parent the key is left out altogether, not written as null.
  const auto entry = [](const char* id, std::optional<const char*> parent = {}) {
    Json e = {{"id", id}, {"name", id}};
    if (parent) e["parentId"] = *parent;
    return e;
  };
  // The rings grow from a task that is its own parent, through a pair, to a -> b -> x -> a. In the
  // last list r and r1 are sound and d hangs from the ring, yet the whole file is refused. Each
  // parent named here is present, so none of these tasks counts as an orphan.
  const std::vector<Json> rings = {
      Json::array({entry("c", "c")}),
      Json::array({entry("a", "b"), entry("b", "a")}),
      // A proper list with a ring beside it, and a task hanging from the ring.
      Json::array({entry("r"), entry("r1", "r"), entry("d", "a"), entry("a", "b"), entry("b", "x"),
                   entry("x", "a")}),
  };
  for (const Json& list : rings) {
    expectRefused(
        [&] {
          codec.instantiate({{"format", "lumenfold-tasklist"}, {"tasks", list}});
        },
        "The file holds a record that cannot be read.");
    EXPECT_TRUE(calendars.live().empty()) << list.dump();
    EXPECT_TRUE(tasks.live().empty()) << list.dump();
    // A refused file must not report a change either.
    EXPECT_TRUE(touches.empty()) << list.dump();
  }

  // Deep and shared parents, written before their children or after, are no ring.
  auto list = codec.instantiate(
      {{"format", "lumenfold-tasklist"},
       {"tasks", Json::array({entry("c", "b"), entry("b", "a"), entry("a"), entry("a2", "a")})}});
  // The entries ran c, b, a, with children ahead of their parents, so new ids have to be resolved
  // over the whole list and not in reading order.
  auto a = named("a", list->id);
  auto b = named("b", list->id);
  auto c = named("c", list->id);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(c->parentId, b->id);
  EXPECT_EQ(b->parentId, a->id);
  EXPECT_EQ(named("a2", list->id)->parentId, a->id);
  EXPECT_EQ(a->calendarId, list->id);
}

TEST_F(TaskListCodecTest, TheListReaderRefusesOtherFilesWithTheirMessages) {
  // "[]" parses but has no marker, whereas "nope" does not parse at all, so the two get different
  // messages. The other two carry the marker of another file kind and are told where to go
  // instead.
  const std::vector<std::pair<QString, QString>> cases = {
      {"[]", "Not a Lumenfold task-list file (missing format marker)."},
      {"nope", "Not a valid .lumenlist file (bad JSON)."},
      {"{\"format\": \"lumenfold-project\"}",
       "This is a PROJECT template (.lumenproject) file — import it from the Projects sidebar "
       "instead."},
      {"{\"format\": \"lumenfold-template\"}",
       "This is a TASK template (.lumentask) file — import it on the Templates page instead."},
  };
  for (const auto& [text, message] : cases) {
    expectRefused([&] { codec.importText(text); }, message);
  }
  // Checked before the successful import below, which does add a list.
  EXPECT_TRUE(calendars.live().empty());
  // A list without tasks is still a list.
  EXPECT_EQ(codec.importText("{\"format\": \"lumenfold-tasklist\", \"name\": \"Empty\"}")->name,
            "Empty");
}

}  // namespace
