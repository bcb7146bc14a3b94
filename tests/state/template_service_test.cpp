/*
 * Checks that templates are stored and edited correctly and that they turn into tasks, batches and
 * logged events. A test makes templates through the service under test, then reads the results
 * back from the task and event stores that the fixture shares with it. The fixture also records
 * touches, the groups of changed ids reported by the services; tests clear them just before the
 * step they measure. Links that the service would refuse are written directly into the template to
 * imitate data that arrives from elsewhere.
 */
#include "state/services/template_service.h"

#include <gtest/gtest.h>

#include "models/template.h"
#include "recurrence_fixture.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::RecurrenceFixture;

namespace {

// Today is Wednesday 2026-03-11, 14:00 in Berlin.
struct TemplateServiceTest : ::testing::Test, RecurrenceFixture {
  // Log entries, whose start is worked out backwards from now, depend on this hour as well as on
  // the day.
  FakeClock clock{DateTime::local(2026, 3, 11, 14)};
  // The stores and services passed here belong to the fixture base, which is constructed before
  // this member. The lambda reads uid at the time of the call, so a later change of user is seen.
  TemplateService templateService{tracker, templates,  tasks,          events,
                                  service, recurrence, tagInheritance, [this] { return uid; }};

  std::shared_ptr<Template> make(const QString& name, NewTemplateOptions o = {}) {
    // The name argument wins over a name set in the options.
    o.name = name;
    return templateService.addTemplate(o);
  }
  static QStringList names(const TemplateService::TemplateList& list) {
    QStringList out;
    for (const auto& t : list) out.append(t->name);
    return out;
  }
  QStringList subtaskNames(const Task& parent) const {
    QStringList out;
    for (const auto& t : service.subtasksOf(parent)) out.append(t->name);
    return out;
  }
};

TEST_F(TemplateServiceTest, AddKeepsNamedSubtasksAndLinksTheSourceTask) {
  auto source = task("source");
  // Drops whatever creating the source recorded, so that the counts below cover addTemplate alone.
  clearTouches();
  auto t = make(" Laundry ", {.fromTask = source,
                              .labelIds = {"L"},
                              .subtasks = {{"Wash", "hot", 20}, {"  ", "", 0}, {"", "", 0}}});
  EXPECT_EQ(t->name, " Laundry ");
  // Definitions whose name is empty or only spaces are dropped. The template's own name is kept
  // with its spaces here, whereas renameTemplate trims it.
  EXPECT_EQ(t->subtasks, (QList<TemplateSubtaskDef>{{"Wash", "hot", 20}}));
  EXPECT_EQ(t->labelIds, QStringList({"L"}));
  EXPECT_EQ(t->kind, "task");
  EXPECT_EQ(t->ownerId, uid);
  EXPECT_TRUE(t->companions.isEmpty());
  EXPECT_EQ(source->templateId, t->id);
  // The new template and the task it was made from are reported together in one touch, not in two.
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touchedIds(), QStringList({t->id, "source"}));
}

TEST_F(TemplateServiceTest, SettersTouchOnlyOnChange) {
  auto t = make("Tea");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool touches;
  };
  // The cases run in order on one template, and each relies on the state left by those before it.
  // 1500 and 2000 end at the same upper limit, so the second changes nothing; -5 becomes 0. A
  // blank name is ignored. setTemplateSubtasks is the exception: it touches even when the list
  // stays empty.
  const std::vector<Case> cases = {
      {"rename trimmed", [&] { templateService.renameTemplate(t, "  Green tea "); }, true},
      {"rename blank", [&] { templateService.renameTemplate(t, "   "); }, false},
      {"rename same", [&] { templateService.renameTemplate(t, "Green tea"); }, false},
      {"estimate high", [&] { templateService.setTemplateEstimate(t, 1500); }, true},
      {"estimate same after clamp", [&] { templateService.setTemplateEstimate(t, 2000); }, false},
      {"estimate low", [&] { templateService.setTemplateEstimate(t, -5); }, true},
      {"end of day", [&] { templateService.setTemplateEndOfDay(t, true, true, true); }, true},
      {"end of day same", [&] { templateService.setTemplateEndOfDay(t, true, true, true); }, false},
      {"subtasks same", [&] { templateService.setTemplateSubtasks(t, {}); }, true},
      {"active same", [&] { templateService.setTemplateActive(t, true); }, false},
      {"goal", [&] { templateService.setTemplateGoal(t, QStringLiteral("G")); }, true},
      {"description same", [&] { templateService.setTemplateDescription(t, ""); }, false},
  };
  for (const Case& c : cases) {
    clearTouches();
    c.change();
    EXPECT_EQ(!touches.empty(), c.touches) << c.what;
  }
  EXPECT_EQ(t->name, "Green tea");
  EXPECT_EQ(t->estimatedMinutes, 0);
  EXPECT_TRUE(t->isDisposable && t->toBacklog && t->toNextDay);
  EXPECT_EQ(t->goalId, "G");
}

TEST_F(TemplateServiceTest, ListsAndSorting) {
  auto beta = make("beta");
  auto upper = make("Alpha", {.active = false, .quickAccess = true});
  // Gives the last template a later creation time than the first two, which share one.
  clock.advance(std::chrono::minutes(1));
  auto lower = make("alpha", {.quickAccess = true});
  // Active templates come before inactive ones and names are compared without regard to case, so
  // the inactive "Alpha" lands after "beta". The other two lists are not sorted that way: the
  // active one keeps beta ahead of alpha, and the quick access one still includes the inactive
  // "Alpha".
  EXPECT_EQ(names(templateService.templatesSorted()), QStringList({"alpha", "beta", "Alpha"}));
  EXPECT_EQ(names(templateService.activeTemplates()), QStringList({"beta", "alpha"}));
  EXPECT_EQ(names(templateService.quickAccessTemplates()), QStringList({"Alpha", "alpha"}));
  (void)beta;
  (void)upper;
  (void)lower;
}

TEST_F(TemplateServiceTest, InstanceCountsTopLevelTasksOnly) {
  auto t = make("Tea");
  const QString id = t->id;
  task("doneToday", {.assignedDate = day(2026, 3, 11), .isCompleted = true, .templateId = id});
  task("doneEarlier", {.assignedDate = day(2026, 3, 9), .isCompleted = true, .templateId = id});
  task("open", {.templateId = id});
  task("archived",
       {.assignedDate = day(2026, 3, 11), .isCompleted = true, .archived = true, .templateId = id});
  task("sub", {.isCompleted = true, .parentId = QStringLiteral("open"), .templateId = id});
  const auto counts = templateService.instanceCounts();
  // Created counts doneToday, doneEarlier and open; the archived task and the subtask are left
  // out. Since doneEarlier is also among the two completed today, its assigned day of 9 March does
  // not keep it out of that count.
  EXPECT_EQ(counts.created.value(id), 3);
  EXPECT_EQ(counts.completed.value(id), 2);
  EXPECT_EQ(counts.completedToday.value(id), 2);
  EXPECT_FALSE(counts.created.contains("other"));
}

TEST_F(TemplateServiceTest, InstantiateMakesTaskWithSubtasksModeAndPaths) {
  auto t = make("Laundry", {.description = "d",
                            .estimatedMinutes = 40,
                            .labelIds = {"L"},
                            .location = "Home",
                            .modeId = QStringLiteral("M"),
                            .pathIds = {"p"},
                            .subtasks = {{"Wash", "hot", 20}, {"Dry", "", 10}},
                            .toNextDay = true});
  // Writing to the field skips the filtering that addTemplate applies, so instantiate has to drop
  // the blank entry itself.
  t->subtasks.insert(1, {" ", "", 0});  // blank definitions from elsewhere are skipped too
  auto made = templateService.instantiate(t, DateTime::local(2026, 3, 12, 18));
  // The time of day is cut off: 18:00 on the 12th becomes the plain day.
  EXPECT_EQ(made->assignedDate, day(2026, 3, 12));
  EXPECT_EQ(made->templateId, t->id);
  EXPECT_EQ(made->description, "d");
  EXPECT_EQ(made->estimatedMinutes, 40);
  EXPECT_EQ(made->location, "Home");
  EXPECT_TRUE(made->toNextDay);
  EXPECT_EQ(made->modeId, "M");
  EXPECT_EQ(made->pathIds, QStringList({"p"}));
  // Unlike mode and paths, the template's label is not written to the new task. Without companions
  // there is no batch id either.
  EXPECT_TRUE(made->labelIds.isEmpty());
  EXPECT_FALSE(made->batchId);
  EXPECT_EQ(subtaskNames(*made), QStringList({"Wash", "Dry"}));
  // Subtask definitions carry no mode of their own in this test; the subtask gets the one of the
  // template.
  EXPECT_EQ(service.subtasksOf(*made)[0]->modeId, "M");
}

TEST_F(TemplateServiceTest, CompanionsFormOneBatchAroundTheHost) {
  struct Case {
    QList<std::tuple<QString, bool, int>> companions;
    QStringList order;
    QList<int> gaps;
  };
  // The tuple holds name, whether it goes before the host, and the gap in minutes. A gap lies
  // between a companion and its neighbour towards the host, but is stored on the later of the two
  // tasks. In the first case B's 10 therefore ends up on H and A's 5 on A, and the first member
  // has 0. In the second, B1's 10 is on B2 and B2's 20 on H.
  const std::vector<Case> cases = {
      {{{"A", false, 5}, {"B", true, 10}}, {"B", "H", "A"}, {0, 10, 5}},
      {{{"B1", true, 10}, {"B2", true, 20}}, {"B1", "B2", "H"}, {0, 10, 20}},
  };
  for (const Case& c : cases) {
    auto host = make("H");
    for (const auto& [name, before, gap] : c.companions) {
      // addCompanion returns the refusal text, so an empty optional means success.
      EXPECT_FALSE(templateService.addCompanion(host, make(name), before, gap));
    }
    auto main = templateService.instantiate(host, day(2026, 3, 12));
    // Must stop the test here when it fails, because the next line dereferences the id.
    ASSERT_TRUE(main->batchId);
    const auto batch = service.batchMembers(*main->batchId);
    QStringList order;
    QList<int> gaps;
    for (const auto& m : batch) {
      order.append(m->name);
      gaps.append(m->batchGapBefore);
      EXPECT_EQ(m->assignedDate, day(2026, 3, 12));
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(gaps, c.gaps);
  }
}

TEST_F(TemplateServiceTest, CompanionInAnotherShareStaysOutOfTheBatch) {
  auto sharedGoal = goal("SG");
  // Tasks under this goal belong to share s1, while the host and the other companion have no
  // share. Only B is cut off from the batch by that.
  sharedGoal->shareId = "s1";
  auto host = make("H");
  auto before = make("B", {.goalId = QStringLiteral("SG")});
  auto after = make("A");
  templateService.addCompanion(host, before, true, 10);
  templateService.addCompanion(host, after, false, 5);
  auto main = templateService.instantiate(host, day(2026, 3, 12));
  const auto batch = service.batchMembers(*main->batchId);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0]->name, "H");
  // Positions are numbered without a hole for the companion that stayed out: H takes 0 although B
  // was meant to come before it.
  EXPECT_EQ(batch[0]->batchOrder, 0);
  EXPECT_EQ(batch[1]->name, "A");
  EXPECT_EQ(batch[1]->batchOrder, 1);
  for (const auto& t : tasks.live()) {
    if (t->name == "B") {
      EXPECT_FALSE(t->batchId);
    }
  }
}

TEST_F(TemplateServiceTest, CompanionRefusals) {
  auto host = make("Host");
  auto tea = make("Tea");
  auto other = make("Other");
  auto third = make("Third");
  auto outer = make("Outer");
  // A gap of 3000 minutes is cut to 1440, one day. Becoming a companion also switches the template
  // to inactive.
  ASSERT_FALSE(templateService.addCompanion(host, tea, true, 3000));
  EXPECT_EQ(host->companions[0].gapMinutes, 1440);
  EXPECT_FALSE(tea->active);
  ASSERT_FALSE(templateService.addCompanion(host, other, false, 0));

  struct Case {
    std::shared_ptr<Template> host, companion;
    QString refusal;
  };
  // The host now has two companions and so fills the limit of three. That makes the order of the
  // checks visible: adding the host to itself or tea a second time reports that specific reason,
  // not the full batch. Outer cannot take the host, which has companions, and tea cannot take any,
  // being a companion itself.
  const std::vector<Case> cases = {
      {host, host, "A template can't batch with itself."},
      {outer, host, "That template is a batch itself — batches don't nest."},
      {tea, third, "That template is inside another batch — batches don't nest."},
      {host, tea, "\"Tea\" is already in this batch."},
      {host, third, "A batch schedules at most 3 things."},
  };
  for (const Case& c : cases) {
    clearTouches();
    EXPECT_EQ(templateService.addCompanion(c.host, c.companion, true, 0), c.refusal);
    // A refused call must leave no trace, or an unchanged template would be reported as edited.
    EXPECT_TRUE(touches.empty());
  }
  EXPECT_EQ(host->companions.size(), 2);

  templateService.removeCompanion(host, tea->id);
  EXPECT_EQ(host->companions.size(), 1);
  // Leaving the batch does not switch the template back to active.
  EXPECT_FALSE(tea->active);

  // Deleting a companion template takes it out of its host's list.
  templateService.deleteTemplate(other->id);
  EXPECT_TRUE(host->companions.isEmpty());
  EXPECT_FALSE(templates.byId(other->id));
}

TEST_F(TemplateServiceTest, CompanionCycleFromElsewhereEnds) {
  auto a = make("A");
  auto b = make("B");
  // addCompanion would refuse this pair, so the lists are written directly. Instantiating has to
  // stop by itself, here after three tasks, instead of following A to B and back without end.
  a->companions = {{b->id, false, 5}};
  b->companions = {{a->id, false, 5}};
  auto main = templateService.instantiate(a, day(2026, 3, 12));
  EXPECT_EQ(main->name, "A");
  EXPECT_EQ(tasks.live().size(), 3);
}

TEST_F(TemplateServiceTest, LoggingAsDoneEndsNow) {
  auto t = make("Walk", {.estimatedMinutes = 45,
                         .goalId = QStringLiteral("G"),
                         .labelIds = {"L"},
                         .location = "Park",
                         .modeId = QStringLiteral("M"),
                         .pathIds = {"p"},
                         .subtasks = {{"Shoes", "", 5}}});
  clearTouches();
  // A template logged as done is taken to have just ended: 14:00 minus 45 minutes gives a start of
  // 13:15. It yields a completed task and an event that point at each other by id. Location goes
  // to the event, and mode and paths go there too.
  templateService.logTemplate(t);
  ASSERT_EQ(events.live().size(), 1);
  const auto event = events.live().toVector()[0];
  EXPECT_EQ(event->start, DateTime::local(2026, 3, 11, 13, 15));
  EXPECT_EQ(event->durationMinutes, 45);
  EXPECT_FALSE(event->isHard);
  EXPECT_EQ(event->location, "Park");
  EXPECT_EQ(event->modeId, "M");
  EXPECT_EQ(event->pathIds, QStringList({"p"}));
  EXPECT_TRUE(event->labelIds.isEmpty());
  ASSERT_EQ(event->taskIds.size(), 1);
  const auto logged = tasks.byId(event->taskIds[0]);
  ASSERT_TRUE(logged);
  EXPECT_TRUE(logged->isCompleted);
  EXPECT_EQ(logged->assignedDate, day(2026, 3, 11));
  EXPECT_EQ(logged->eventIds, QStringList({event->id}));
  EXPECT_EQ(logged->templateId, t->id);
  // The template's goal id does not arrive on the logged task, just as its label does not arrive
  // on the event.
  EXPECT_FALSE(logged->goalId);
  EXPECT_EQ(logged->modeId, "M");
  EXPECT_EQ(logged->ownerId, uid);
  // A task logged as finished gets no subtasks, since nothing is left to tick off.
  EXPECT_TRUE(service.subtasksOf(*logged).empty());
  EXPECT_EQ(touches.size(), 1u);
}

TEST_F(TemplateServiceTest, LoggingStartingNowAndWithoutLength) {
  // With quickAccessStartsNow the entry begins at 14:00 instead of ending there. The task is then
  // still open and does receive its subtasks.
  auto t = make("Walk", {.estimatedMinutes = 45,
                         .quickAccessStartsNow = true,
                         .subtasks = {{"Shoes", "", 5}, {"Keys", "", 1}}});
  templateService.logTemplate(t);
  auto zero = make("Note", {.estimatedMinutes = 0});
  templateService.logTemplate(zero);

  for (const auto& e : events.live()) {
    const auto logged = tasks.byId(e->taskIds[0]);
    // Entries are told apart by name, so the test does not depend on the order of the event store.
    // The template without an estimate gives an event of zero length at 14:00 that counts as done.
    if (e->name == "Walk") {
      EXPECT_EQ(e->start, DateTime::local(2026, 3, 11, 14));
      EXPECT_EQ(e->end(), DateTime::local(2026, 3, 11, 14, 45));
      EXPECT_FALSE(logged->isCompleted);
      EXPECT_EQ(subtaskNames(*logged), QStringList({"Shoes", "Keys"}));
    } else {
      EXPECT_EQ(e->start, DateTime::local(2026, 3, 11, 14));
      EXPECT_EQ(e->durationMinutes, 0);
      EXPECT_TRUE(logged->isCompleted);
    }
  }
}

TEST_F(TemplateServiceTest, ApplyToSeriesMatchesSubtasksByName) {
  auto t =
      make("Cook", {.estimatedMinutes = 50, .subtasks = {{"Buy", "fresh", 15}, {"Cook", "", 30}}});
  auto master = task("master", {.assignedDate = day(2026, 3, 10), .templateId = t->id});
  // Shares its name with a template subtask, so it must be updated in place and keep its completed
  // state. "Clean" has no counterpart and must go, while the habit subtask must survive without
  // one.
  auto buy = service.addSubtask(master, "old", "Buy", 10);
  buy->isCompleted = true;
  service.addSubtask(master, "", "Clean", 10);
  auto habit =
      task("habit", {.parentId = QStringLiteral("master"), .habitId = QStringLiteral("h")});
  recurrence.setTaskRecurrence(master, Recurrence(RecurrenceFreq::daily, {}, day(2026, 3, 12)));
  auto plain = task("plain", {.templateId = t->id});

  templateService.applyToSeries(t);

  EXPECT_EQ(master->name, "Cook");
  EXPECT_EQ(master->estimatedMinutes, 50);
  // The kept subtasks stay in their order and the newly added "Cook" goes to the end.
  EXPECT_EQ(subtaskNames(*master), QStringList({"Buy", "habit", "Cook"}));
  EXPECT_EQ(buy->description, "fresh");
  EXPECT_EQ(buy->estimatedMinutes, 15);
  EXPECT_TRUE(buy->isCompleted);
  EXPECT_TRUE(tasks.byId("habit"));
  // Members from today on follow the master; the past one does not exist here.
  for (const auto& member : seriesTasks(*master->seriesId)) {
    EXPECT_EQ(member->name, "Cook");
    QStringList names = subtaskNames(*member);
    // Whether a member carries the habit is left open; apart from it, exactly the two template
    // subtasks must remain.
    names.removeAll("habit");
    EXPECT_EQ(names.size(), 2) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("Buy") && names.contains("Cook"));
  }
  // Being made from the template is not enough: a task that does not repeat is left as it is.
  EXPECT_EQ(plain->name, "plain");
  (void)habit;
}

TEST_F(TemplateServiceTest, ApplyToSeriesStampsARepeatingTaskWithoutSeries) {
  auto t = make("Read");
  // The recurrence is set as a plain field, not through setTaskRecurrence, so the task repeats
  // without having a series id.
  auto loose =
      task("loose", {.recurrence = Recurrence(RecurrenceFreq::daily), .templateId = t->id});
  const int editsBefore = loose->editCount;
  clearTouches();
  templateService.applyToSeries(t);
  EXPECT_EQ(loose->name, "Read");
  // A changed name alone would not do: the task must also be marked as edited and reported as
  // touched.
  EXPECT_TRUE(loose->dirty);
  EXPECT_GT(loose->editCount, editsBefore);
  EXPECT_TRUE(touchedIds().contains("loose"));
}

}  // namespace
