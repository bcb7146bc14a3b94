/*
 * Follows templates from a shared document to tasks and back. importTemplateDocument uses a file
 * once and leaves tasks, while importTemplate keeps its templates, which exportTemplate can write
 * out again. The remaining tests log a template, count its use, batch it with companions, edit it
 * and create one from a task. Most enable undo after their setup and read the entry's label or the
 * stack size, because one user action should give one entry and a refused one none.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app_state_fixture.h"
#include "state/services/template_service.h"
#include "util/json.h"

namespace lumenfold::test {
namespace {

// A template file whose host batches with two companions.
QString threeTemplateFile(const QString& hostId = "H", const QString& c1 = "C1",
                          const QString& c2 = "C2") {
  // The host "Run" lasts 40 minutes. "Stretch" comes before it with a gap of 5 minutes, and
  // "Shower" comes after it without a gapMinutes field, so the reader also has to cope with that
  // field missing.
  Json document = {
      {"format", "lumenfold-template"},
      {"version", 1},
      {"name", "Morning"},
      {"hostId", hostId.toStdString()},
      {"templates",
       Json::array({
           {{"id", hostId.toStdString()},
            {"name", "Run"},
            {"estimatedMinutes", 40},
            {"companions",
             Json::array({{{"templateId", c1.toStdString()}, {"before", true}, {"gapMinutes", 5}},
                          {{"templateId", c2.toStdString()}, {"before", false}}})}},
           {{"id", c1.toStdString()}, {"name", "Stretch"}, {"estimatedMinutes", 10}},
           {{"id", c2.toStdString()}, {"name", "Shower"}, {"estimatedMinutes", 15}},
       })},
      {"tags", Json::array()}};
  return QString::fromStdString(document.dump(2));
}

// Writes to the store directly instead of calling AppState::addTemplate, so a test starts from an
// existing template without running the code it may be checking.
std::shared_ptr<Template> addTemplate(AppState& app, const QString& id, const QString& name) {
  auto t = std::make_shared<Template>(Template::Args{.id = id, .name = name});
  app.templateStore().add(t);
  return t;
}

// One file gives three tasks and no lasting template. The clock stands at 15:30 but the tasks are
// dated midnight of 2 March, since an assigned date carries no time of day. Companions become
// tasks of their own, not subtasks, so none has a parent.
TEST(AppStateTemplatesTest, DocumentUsedOnceLeavesTodaysBatchAndNoTemplate) {
  FakeClock clock(DateTime::local(2026, 3, 2, 15, 30));
  AppState app;
  app.undo().enable();

  const auto task = app.importTemplateDocument(threeTemplateFile());

  ASSERT_TRUE(task);
  EXPECT_EQ(task->name, "Run");
  const auto& tasks = app.taskStore().live();
  ASSERT_EQ(tasks.size(), 3u);
  QSet<QString> batches;
  for (const auto& t : tasks) {
    EXPECT_FALSE(t->parentId);
    ASSERT_TRUE(t->assignedDate);
    EXPECT_EQ(*t->assignedDate, DateTime::local(2026, 3, 2));
    // A missing batch id goes in as an empty string. One entry that is not empty therefore proves
    // that the three tasks share a batch.
    batches.insert(t->batchId.value_or(QString()));
  }
  EXPECT_EQ(batches.size(), 1);
  EXPECT_FALSE(batches.contains(QString()));
  EXPECT_TRUE(app.templateStore().live().empty());
  ASSERT_EQ(app.undo().undoStack().size(), 1u);
  EXPECT_EQ(app.undo().undoLabel(), "Add from template");

  app.undo().undo();
  EXPECT_TRUE(app.taskStore().live().empty());
  EXPECT_TRUE(app.templateStore().live().empty());
}

// A file naming the user's own templates must not delete them.
TEST(AppStateTemplatesTest, DocumentNamingExistingTemplatesLeavesThemAlive) {
  AppState app;
  const auto host = addTemplate(app, "H", "Mine");
  const auto c1 = addTemplate(app, "C1", "Mine too");
  const auto c2 = addTemplate(app, "C2", "Also mine");

  app.importTemplateDocument(threeTemplateFile());

  // Compared as pointers: the user's templates must be the same objects as before, not
  // replacements under the same ids. The three tasks still get made from the file.
  EXPECT_EQ(app.templateById("H"), host);
  EXPECT_EQ(app.templateById("C1"), c1);
  EXPECT_EQ(app.templateById("C2"), c2);
  EXPECT_EQ(host->name, "Mine");
  EXPECT_EQ(app.templateStore().live().size(), 3u);
  EXPECT_EQ(app.taskStore().live().size(), 3u);
}

TEST(AppStateTemplatesTest, RefusedFileChangesNothing) {
  AppState app;
  app.undo().enable();
  // "{}" is valid JSON but no template document, while "not json" does not parse at all. Callers
  // get a FormatError for both, before anything is stored or recorded.
  EXPECT_THROW(app.importTemplateDocument("{}"), FormatError);
  EXPECT_THROW(app.importTemplate("not json"), FormatError);
  EXPECT_TRUE(app.undo().undoStack().empty());
  EXPECT_TRUE(app.templateStore().live().empty());
}

TEST(AppStateTemplatesTest, ImportKeepsTheTemplatesAndExportReadsBack) {
  AppState app;
  app.undo().enable();
  const auto host = app.importTemplate(threeTemplateFile());
  EXPECT_EQ(app.undo().undoLabel(), "Import template");
  EXPECT_EQ(app.templateStore().live().size(), 3u);
  EXPECT_EQ(app.resolvedTemplateCompanions(*host).size(), 2u);
  EXPECT_EQ(app.activeTemplates(), (std::vector{host})) << "companions stay off the list";

  // The export carries the companions with it, and reading it back creates new templates beside
  // the old ones instead of merging by id: 3 + 3 = 6.
  const auto again = app.importTemplate(app.exportTemplate(*host));
  EXPECT_EQ(again->name, "Run");
  EXPECT_EQ(app.templateStore().live().size(), 6u);
}

// The same call does two things. By default it records the template as a task already completed;
// with startsNow set it starts one, and the undo label tells the two apart.
TEST(AppStateTemplatesTest, QuickLogLabelFollowsStartsNow) {
  FakeClock clock(DateTime::local(2026, 3, 2, 10));
  AppState app;
  const auto tmpl = addTemplate(app, "T", "Read");
  app.undo().enable();

  app.logTemplate(tmpl);
  EXPECT_EQ(app.undo().undoLabel(), "Log template");
  ASSERT_EQ(app.taskStore().live().size(), 1u);
  EXPECT_TRUE((*app.taskStore().live().begin())->isCompleted);

  app.setTemplateQuickAccessStartsNow(tmpl, true);
  EXPECT_EQ(app.undo().undoLabel(), "Change quick access");
  app.logTemplate(tmpl);
  EXPECT_EQ(app.undo().undoLabel(), "Start template");
}

TEST(AppStateTemplatesTest, UsageCountsRecomputeAfterAChange) {
  FakeClock clock(DateTime::local(2026, 3, 2, 10));
  AppState app;
  const auto tmpl = addTemplate(app, "T", "Read");
  // These first reads store counts of 0. Creating the task refreshes them, but setting isCompleted
  // on the object does not, as nobody is told about it. markTask announces the change, and the
  // next read counts again.
  EXPECT_EQ(app.templateCreatedCount(*tmpl), 0);
  EXPECT_EQ(app.templateCompletedTodayCount(*tmpl), 0);

  const auto task = app.instantiateTemplate(tmpl, DateTime::local(2026, 3, 2));
  EXPECT_EQ(app.templateCreatedCount(*tmpl), 1);
  EXPECT_EQ(app.templateCompletedCount(*tmpl), 0);

  task->isCompleted = true;
  EXPECT_EQ(app.templateCompletedCount(*tmpl), 0) << "memoised until a change is announced";
  app.markTask(task);
  EXPECT_EQ(app.templateCompletedCount(*tmpl), 1);
  EXPECT_EQ(app.templateCompletedTodayCount(*tmpl), 1);
}

TEST(AppStateTemplatesTest, CompanionRefusalReachesTheCallerWithoutAnEntry) {
  AppState app;
  const auto host = addTemplate(app, "H", "Run");
  const auto other = addTemplate(app, "O", "Stretch");
  app.undo().enable();

  // The returned text is the reason for a refusal, and an empty result means the companion was
  // added. A refusal leaves no undo entry, so the user cannot undo something that never happened.
  EXPECT_EQ(app.addTemplateCompanion(host, host, true, 0), "A template can't batch with itself.");
  EXPECT_TRUE(app.undo().undoStack().empty());

  EXPECT_FALSE(app.addTemplateCompanion(host, other, true, 5));
  EXPECT_EQ(app.undo().undoLabel(), "Batch templates");
  // Refused although the side and the gap differ from the first call: a template can be in a batch
  // once.
  EXPECT_EQ(app.addTemplateCompanion(host, other, false, 0),
            "\"Stretch\" is already in this batch.");

  app.removeTemplateCompanion(host, "O");
  EXPECT_EQ(app.undo().undoLabel(), "Unbatch template");
  EXPECT_TRUE(host->companions.isEmpty());
}

TEST(AppStateTemplatesTest, EditorSaveInOneOuterTransactionIsOneEntry) {
  AppState app;
  const auto tmpl = addTemplate(app, "T", "Read");
  app.undo().enable();
  // The setters inside would each record an entry of their own. Within an outer transaction they
  // fold into it, and its label is the one that stays.
  app.undo().transact(QStringLiteral("Edit template"), [&] {
    app.renameTemplate(tmpl, "Read more");
    app.setTemplateEstimate(tmpl, 5000);
    app.setTemplateActive(tmpl, false);
    app.setTemplateEndOfDay(tmpl, true, false, false);
  });
  ASSERT_EQ(app.undo().undoStack().size(), 1u);
  EXPECT_EQ(app.undo().undoLabel(), "Edit template");
  // 5000 was asked for; estimates are capped at 1440 minutes, which is 24 hours.
  EXPECT_EQ(tmpl->estimatedMinutes, 1440);

  app.undo().undo();
  // Looked up again, because undo may have put another object into the store than the one tmpl
  // points to.
  const auto restored = app.templateById("T");
  EXPECT_EQ(restored->name, "Read");
  EXPECT_TRUE(restored->active);
  EXPECT_FALSE(restored->isDisposable);
}

// Linking writes templateId to the task, so it needs the right to edit that task. Creating the
// template does not: for "theirs" the template is made and the task left alone.
TEST(AppStateTemplatesTest, TemplateFromATaskLinksItOnlyWhenTheTaskMayBeEdited) {
  AppState app;
  ModelRecords make{app};
  app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
  make.task("mine");
  make.task("team", {.sync = {.shareId = "team"}});
  make.task("theirs", {.sync = {.shareId = "viewer"}});
  app.undo().enable();

  const std::pair<const char*, bool> cases[] = {{"mine", true}, {"team", true}, {"theirs", false}};
  for (const auto& [id, linked] : cases) {
    SCOPED_TRACE(id);
    // Fetched anew on every round, since the undo at the end of the previous one may have replaced
    // stored records.
    const auto task = app.taskById(id);
    const auto tmpl = app.addTemplate({.fromTask = task, .name = "From task"});
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(task->templateId, linked ? std::optional(tmpl->id) : std::nullopt);

    // undo() returns the label of the entry it took back. That one entry covers both the template
    // and the link, so neither is left afterwards.
    EXPECT_EQ(app.undo().undo(), "Add template");
    EXPECT_FALSE(app.templateById(tmpl->id));
    EXPECT_FALSE(app.taskById(id)->templateId);
  }
}

}  // namespace
}  // namespace lumenfold::test
