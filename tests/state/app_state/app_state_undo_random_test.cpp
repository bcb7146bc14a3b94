/*
 * Tests undo and redo by playing random user operations on a filled planner and comparing the
 * whole model as JSON. For one seed, undoRedoFault() builds a new ModelFixture, takes its JSON,
 * lets RandomOperations run a number of steps, takes the JSON again, then undoes everything and
 * redoes everything, comparing after each. RandomOperations holds a table of named closures that
 * share one generator, from which both the kind of operation and its arguments are drawn, so a
 * seed and a count describe a run. When a seed fails, the test looks for the shortest run that
 * still fails and reports its last operation.
 */
#include <gtest/gtest.h>

#include <QtGlobal>
#include <functional>
#include <random>
#include <vector>

#include "app_state_operations_fixture.h"
#include "state/services/template_service.h"
#include "util/error.h"

namespace lumenfold::test {
namespace {

// The operations fixture grown into a whole planner: projects (a shared
// one, a view-only one, a sub-canvas, link goals and a template tree),
// tags of the three kinds, chapters (a series, a shared and a view-only
// one), templates (a batch, a quick log, the one behind the task series),
// a calendar of the user's own and an undated member of the task series.
// Undo is on already, and keeps each record as it is when added: so every
// record is whole before it goes in.
struct ModelFixture : OperationsFixture {
  ModelFixture() {
    const SyncEntity::Init team{.shareId = "team"};
    const SyncEntity::Init viewer{.shareId = "viewer"};
    // Every canvas takes its id as its name, so a difference in the JSON is easy to trace back to
    // the record here.
    auto canvas = [&](Canvas::Args args) {
      args.name = args.id;
      app.canvasStore().add(std::make_shared<Canvas>(std::move(args)));
    };
    canvas({.id = "P"});
    // The parent goal is named by id and is added further down; the same goes for the other
    // references between these records.
    canvas({.id = "sub", .parentGoalId = "g2"});
    canvas({.id = "TP", .sync = team});
    canvas({.id = "VP", .sync = viewer});
    canvas({.id = "TPL", .isTemplate = true});
    // The fixture's goal "g" stays where it is; the project's own goals
    // come with a path, a dependency, a link and a sub-canvas.
    make.goal("g2", {.canvasId = "P", .dependencyIds = {"g"}, .pathIds = {"path"}});
    make.goal("gs", {.canvasId = "sub"});
    make.goal("tg", {.canvasId = "TP", .sync = team});
    make.goal("vg", {.canvasId = "VP", .sync = viewer});
    // Two links sit in the same project but lead to different shares: "link" to a goal of the
    // shared project, "vlink" to one of the view-only project.
    make.goal("link", {.canvasId = "P", .linkTargetId = "tg"});
    make.goal("vlink", {.canvasId = "P", .linkTargetId = "vg"});
    make.goal("tplg", {.canvasId = "TPL"});
    make.task("gt", {.goalId = "g2"});
    make.task("tgt", {.goalId = "tg", .sync = team});

    make.tag("L");
    make.tag("M", TagKind::Mode);
    // Closes the loop with goal "g2", which lists this tag in its pathIds while the tag names the
    // goal as its own.
    make.tag("path", TagKind::Path, QStringLiteral("g2"));

    auto chapter = [&](Chapter::Args args) {
      args.name = args.id;
      app.chapterStore().add(std::make_shared<Chapter>(std::move(args)));
    };
    const Recurrence weekly(RecurrenceFreq::weekly, {}, at(24, 0));
    chapter({.id = "ch", .startDate = at(9, 0), .endDate = at(11, 0), .goalIds = {"g"}});
    // The series has two members a week apart, days 12 and 19. The first carries the weekly rule,
    // the second only the series id, so operations on a series meet both sorts.
    chapter({.id = "cs1",
             .startDate = at(12, 0),
             .endDate = at(13, 0),
             .recurrence = weekly,
             .seriesId = "CS"});
    chapter({.id = "cs2", .startDate = at(19, 0), .endDate = at(20, 0), .seriesId = "CS"});
    chapter({.id = "chsh", .startDate = at(14, 0), .endDate = at(15, 0), .sync = team});
    chapter({.id = "chv", .startDate = at(16, 0), .endDate = at(17, 0), .sync = viewer});

    auto tmpl = [&](Template::Args args) {
      app.templateStore().add(std::make_shared<Template>(std::move(args)));
    };
    // The companion refers to "T2", which is added next and is inactive, so operations on "T1"
    // also meet a companion that is switched off.
    tmpl({.id = "T1",
          .name = "Run",
          .subtasks = {{.name = "Stretch", .estimatedMinutes = 5}},
          .companions = {{.templateId = "T2", .before = true, .gapMinutes = 5}}});
    tmpl({.id = "T2", .name = "Warm up", .active = false});
    tmpl({.id = "T3", .name = "Read", .quickAccess = true, .quickAccessStartsNow = true});
    app.calendarStore().add(std::make_shared<Calendar>(Calendar::Args{.id = "own", .name = "Own"}));
    // Ties the task series "RS" to template "T1", which gives applyTemplateToSeries() a series to
    // work on. The task has no date.
    make.task("ru", {.seriesId = "RS", .templateId = "T1"});
  }
};

// One kind of user operation on the model, drawn at random.
struct OperationKind {
  // Expected to be a string literal: the pointer is handed on to Fault and read after the object
  // that held this table is gone.
  const char* name;
  std::function<void()> run;
};

// Draws the model's user operations on any of its records, those of the
// fixture and those made since, live or deleted; a seed replays the same
// sequence. Editors write into a record and then call the operation that
// saves it, as the views do; they write nothing for a view-only share.
class RandomOperations {
 public:
  // The order of these calls and of the add() calls inside them is part of what a seed means,
  // because step() draws an index into the table. Adding, removing or moving a kind gives the
  // seeds other sequences.
  RandomOperations(ModelFixture& f, unsigned seed) : app_(f.app), rng_(seed) {
    addTaskKinds();
    addEventKinds();
    addProjectKinds();
    addChapterAndCalendarKinds();
    addTagKinds();
    addTemplateKinds();
  }

  // Runs one operation and answers its kind's name.
  const char* step() {
    // Kinds are drawn with equal chance. A kind whose record turns out to be deleted does nothing,
    // yet still counts as a step and gives its name.
    const OperationKind& kind = kinds_[pick(static_cast<int>(kinds_.size()))];
    kind.run();
    return kind.name;
  }

 private:
  void add(const char* name, std::function<void()> run) {
    kinds_.push_back({name, std::move(run)});
  }

  // The closures are stored and run long after this function returns. Their [&] is sound because
  // there are no locals here to refer to, just `this`; a local variable used in one would dangle.
  // The same holds for the other add...Kinds() functions.
  void addTaskKinds() {
    add("addTask", [&] {
      // One task in three gets a goal and one in four a chapter. Both ids come from anyId(), so
      // they may name deleted records.
      app_.addTask(
          text("New"), maybeDay(),
          pick(3) == 0 ? std::optional(anyId(app_.goalStore())) : std::nullopt,
          {.chapterId = pick(4) == 0 ? std::optional(anyId(app_.chapterStore())) : std::nullopt,
           .labelIds = {pick(2) ? "L" : "M"}});
    });
    add("addSubtask", [&] { withTask([&](auto t) { app_.addSubtask(t, text("Step")); }); });
    add("removeSubtask", [&] {
      withTask([&](auto t) {
        if (t->parentId) app_.removeSubtask(t);
      });
    });
    // Passing an id straight from anyId() also tries the operation on deleted tasks. Kinds that
    // need the record itself go through withTask(), which skips those.
    add("deleteTask", [&] { app_.deleteTask(anyId(app_.taskStore())); });
    add("setTaskArchived", [&] { app_.setTaskArchived(anyId(app_.taskStore()), pick(2) == 0); });
    add("toggleTaskComplete", [&] { app_.toggleTaskComplete(anyId(app_.taskStore())); });
    add("toggleSubtask", [&] { app_.toggleSubtask(anyId(app_.taskStore())); });
    add("assignTaskToDate", [&] { app_.assignTaskToDate(anyId(app_.taskStore()), maybeDay()); });
    add("setTaskDueDate", [&] { withTask([&](auto t) { app_.setTaskDueDate(t, day()); }); });
    add("duplicateTask", [&] { withTask([&](auto t) { app_.duplicateTask(t, pick(2) == 0); }); });
    add("promoteSubtask", [&] {
      withTask([&](auto t) {
        if (!t->parentId) return;
        // The parent may have been deleted by an earlier step, in which case there is nothing to
        // promote from.
        if (auto parent = app_.taskStore().byId(*t->parentId))
          app_.promoteSubtask(parent, t, maybeDay());
      });
    });
    add("absorbAsSubtask",
        [&] { withTwoTasks([&](auto a, auto b) { app_.absorbAsSubtask(a, b); }); });
    // The two tasks are drawn independently, so they can be the same one, and a task is then asked
    // to depend on itself.
    add("addDependency", [&] { withTwoTasks([&](auto a, auto b) { app_.addDependency(a, b); }); });
    add("removeDependency", [&] {
      withTask([&](auto t) {
        if (!t->dependencyIds.isEmpty()) app_.removeDependency(t, t->dependencyIds.front());
      });
    });
    add("appendTaskToBatch",
        [&] { withTwoTasks([&](auto a, auto b) { app_.appendTaskToBatch(a, pick(20), b); }); });
    add("removeTaskFromBatch", [&] { withTask([&](auto t) { app_.removeTaskFromBatch(t); }); });
    // A task outside a batch falls back to the id "B", so the operation is tried whichever task is
    // drawn.
    add("dissolveTaskBatch",
        [&] { withTask([&](auto t) { app_.dissolveTaskBatch(t->batchId.value_or("B")); }); });
    add("setTaskBatchGap", [&] { withTask([&](auto t) { app_.setTaskBatchGap(t, pick(30)); }); });
    add("attachOrDetachTask", [&] {
      withTask([&](auto t) {
        if (auto e = app_.eventStore().byId(anyId(app_.eventStore()))) {
          pick(2) ? app_.addTaskToEvent(e, t) : app_.removeTaskFromEvent(e, t);
        }
      });
    });
    add("toggleEventBatchBound", [&] { app_.toggleEventBatchBound(anyId(app_.eventStore())); });
    // Claiming asks no edit right: the views offer it only where it holds.
    add("claimSharedTask", [&] {
      withTask([&](auto t) {
        if (app_.canEditShare(t->shareId)) app_.claimSharedTask(t);
      });
    });
    // The event note field writes the task's description, then marks it.
    add("editTaskNote", [&] {
      withTask([&](auto t) {
        // The check has to come before the write. The field is set directly, past the model's own
        // refusal, so a save that was then refused would leave a change with no undo entry behind
        // it.
        if (!app_.canEditShare(t->shareId)) return;
        t->description = text("Note");
        app_.markTask(t);
      });
    });
  }

  void addEventKinds() {
    add("addEvent", [&] { app_.addEvent(30 + pick(60), text("New"), start()); });
    add("addEventMakingRoom",
        [&] { app_.addEventMakingRoom(30, pick(15), text("Room"), start()); });
    // One id is drawn first and used by whichever of the three ways of deleting is chosen.
    add("deleteEvent", [&] {
      const QString id = anyId(app_.eventStore());
      switch (pick(3)) {
        case 0:
          app_.deleteEvent(id);
          break;
        case 1:
          app_.deleteEventPlacingTasks(id, maybeDay());
          break;
        default:
          app_.sendEventToBacklog(id);
          break;
      }
    });
    add("deleteEventScoped",
        [&] { withEvent([&](auto e) { app_.deleteEventScoped(e, scope()); }); });
    add("deleteTaskScoped", [&] { withTask([&](auto t) { app_.deleteTaskScoped(t, scope()); }); });
    add("setEventStart", [&] { app_.setEventStart(anyId(app_.eventStore()), start()); });
    // Two separate draws, so the list may name one event twice with different starts, or name a
    // deleted one.
    add("setEventStarts", [&] {
      app_.setEventStarts(
          {{anyId(app_.eventStore()), start()}, {anyId(app_.eventStore()), start()}});
    });
    add("setEventDuration",
        [&] { app_.setEventDuration(anyId(app_.eventStore()), 15 + pick(120)); });
    add("startOrEndEventNow", [&] {
      const QString id = anyId(app_.eventStore());
      pick(2) ? app_.startEventNow(id) : app_.endEventNow(id);
    });
    add("snoozeOrConfirmEvent", [&] {
      const QString id = anyId(app_.eventStore());
      pick(2) ? app_.snoozeEvent(id) : app_.confirmAccountability(id);
    });
    add("toggleHard", [&] { app_.toggleHard(anyId(app_.eventStore())); });
    add("toggleEventGhost", [&] { app_.toggleEventGhost(anyId(app_.eventStore())); });
    add("setEventRecurrence",
        [&] { withEvent([&](auto e) { app_.setEventRecurrence(e, rule()); }); });
    add("setTaskRecurrence", [&] { withTask([&](auto t) { app_.setTaskRecurrence(t, rule()); }); });
    add("scheduleTask", [&] { withTask([&](auto t) { app_.scheduleTask(t, start()); }); });
    // The event editor: texts, time and length, then the rule by scope.
    add("editEvent", [&] {
      withEvent([&](auto e) {
        if (!app_.canEditShare(e->shareId)) return;
        e->name = text("Edit");
        e->notes = text("Notes");
        // Lengths run from 15 to 120 minutes in quarter hours: pick(8) gives 0 to 7, and 15 * (1 +
        // 7) = 120.
        e->durationMinutes = 15 * (1 + pick(8));
        if (pick(2)) e->start = start();
        // `this->` is needed because the local variable of the same name already hides the member
        // function in its own initializer.
        const Recurrence rule = pick(2) ? e->recurrence : this->rule();
        // Worked out before the call below, which may write the new rule into the event. A drawn
        // rule can equal the old one, so this compares values and does not just remember which
        // branch was taken.
        const bool changed = !(rule == e->recurrence);
        // Scope has a meaning only for a member of a series; a single event just gets its rule
        // set.
        e->seriesId ? app_.applyEventEdit(e, scope(), rule, changed)
                    : app_.setEventRecurrence(e, rule);
      });
    });
    // The task editor likewise.
    add("editTask", [&] {
      withTask([&](auto t) {
        if (!app_.canEditShare(t->shareId)) return;
        t->name = text("Edit");
        t->estimatedMinutes = 15 * (1 + pick(8));
        if (pick(2)) t->location = text("Room");
        const Recurrence rule = pick(2) ? t->recurrence : this->rule();
        const bool changed = !(rule == t->recurrence);
        // As for events, a task in a series is saved by scope and a single one by its rule alone.
        t->seriesId ? app_.applyTaskEdit(t, scope(), rule, changed)
                    : app_.setTaskRecurrence(t, rule);
      });
    });
  }

  void addProjectKinds() {
    // The canvas id may belong to a deleted or view-only project, so this also asks for goals
    // where none may be made.
    add("createGoal", [&] { app_.createGoal(anyId(app_.canvasStore()), pick(500), pick(500)); });
    add("moveGoal", [&] { withGoal([&](auto g) { app_.moveGoal(g, pick(500), pick(500)); }); });
    add("insertGoalBetween", [&] {
      withEdge([&](auto a, auto b) { app_.insertGoalBetween(a, b, pick(500), pick(500)); });
    });
    add("editGoalTexts", [&] {
      withGoal([&](auto g) {
        pick(2) ? app_.renameGoal(g, text("Goal")) : app_.setGoalDescription(g, text("Why"));
      });
    });
    add("setGoalDueDate", [&] { withGoal([&](auto g) { app_.setGoalDueDate(g, maybeDay()); }); });
    add("setGoalStatus", [&] {
      withGoal([&](auto g) { app_.setGoalStatus(g, static_cast<GoalStatus>(pick(3))); });
    });
    add("toggleGoalAccomplished",
        [&] { withGoal([&](auto g) { app_.toggleGoalAccomplished(g); }); });
    add("toggleGoalAssignee",
        [&] { withGoal([&](auto g) { app_.toggleGoalAssignee(g, pick(2) ? "me" : "friend"); }); });
    add("editGoalTags", [&] {
      withGoal([&](auto g) {
        // The tag is drawn from all kinds, so a path or mode tag can be offered as a label and a
        // label as the mode. One time in three the mode branch clears it instead.
        pick(2)
            ? app_.toggleGoalLabel(g, anyId(app_.tagStore()))
            : app_.setGoalMode(g, pick(3) ? std::optional(anyId(app_.tagStore())) : std::nullopt);
      });
    });
    add("deleteGoal", [&] { withGoal([&](auto g) { app_.deleteGoal(g); }); });
    add("unlinkGoal", [&] { withGoal([&](auto g) { app_.unlinkGoal(g); }); });
    add("createGoalLink",
        [&] { withGoal([&](auto g) { app_.createGoalLink(g, anyId(app_.canvasStore())); }); });
    add("moveGoalToCanvas",
        [&] { withGoal([&](auto g) { app_.moveGoalToCanvas(g, anyId(app_.canvasStore())); }); });
    add("goalDependency", [&] {
      // Adding goes through withEdge(), which keeps to pairs the canvas view could join. Removing
      // takes any two goals, so it is often asked for a dependency that is not there.
      if (pick(2)) return withEdge([&](auto a, auto b) { app_.addGoalDependency(a, b); });
      withTwoGoals([&](auto a, auto b) { app_.removeGoalDependency(b, a->id); });
    });
    add("createTaskForGoal", [&] { withGoal([&](auto g) { app_.createTaskForGoal(g); }); });
    add("taskGoal", [&] {
      withTask([&](auto t) {
        if (pick(3) == 0) return app_.clearTaskGoal(t);
        withGoal([&](auto g) { app_.setTaskGoal(t, g); });
      });
    });
    add("goalPath", [&] {
      withGoal([&](auto g) {
        // Colouring or removing is also tried on goals that have no path yet, because the choice
        // does not look at the goal.
        switch (pick(3)) {
          case 0:
            app_.makeGoalPath(g, color());
            break;
          case 1:
            app_.setGoalPathColor(g, color());
            break;
          default:
            app_.removeGoalPath(g);
            break;
        }
      });
    });
    add("createCanvas", [&] {
      app_.createCanvas(text("Project"), pick(4) == 0,
                        pick(3) == 0 ? std::optional(anyId(app_.goalStore())) : std::nullopt);
    });
    add("editCanvas", [&] {
      withCanvas([&](auto c) {
        switch (pick(3)) {
          case 0:
            app_.renameCanvas(c, text("Project"));
            break;
          case 1:
            app_.setCanvasColor(c, pick(3) ? std::optional(color()) : std::nullopt);
            break;
          default:
            // Draws all three states: unset one time in three, otherwise true or false with equal
            // chance.
            app_.setCanvasDelegated(c, pick(3) ? std::optional(pick(2) == 0) : std::nullopt);
            break;
        }
      });
    });
    add("deleteCanvas", [&] {
      // Template trees and ordinary projects are deleted by different operations, so the flag
      // decides which is called.
      withCanvas(
          [&](auto c) { c->isTemplate ? app_.deleteTemplateTree(c) : app_.deleteCanvas(c); });
    });
    add("projectTemplates", [&] {
      withCanvas([&](auto c) {
        // A goal moved onto its own sub-canvas leaves a ring the copy refuses.
        try {
          // The casts to void give both branches of the conditional one type and drop the returned
          // values.
          c->isTemplate ? void(app_.createProjectFromTemplate(c, text("From template")))
                        : void(app_.saveProjectAsTemplate(c));
        } catch (const Error&) {
        }
      });
    });
    add("importProjectTree", [&] {
      withCanvas([&](auto c) {
        try {
          // Sends the project through its file form and back into the same model, beside the
          // original. A refusal by exception still counts as a step, and the comparisons at the
          // end cover whatever it left in the model.
          app_.instantiateProjectTree(app_.parseProjectTree(app_.exportProjectTree(c)), pick(2));
        } catch (const Error&) {
        }
      });
    });
  }

  void addChapterAndCalendarKinds() {
    add("addChapter", [&] {
      // Drawn once and kept, so the end is 0 to 4 days after the start. Two separate draws could
      // put the end first.
      const DateTime from = day();
      app_.addChapter(text("Chapter"), from, from.addDays(pick(5)), text("Note"), {"L"},
                      pick(2) ? std::optional<QString>("M") : std::nullopt);
    });
    add("editChapter", [&] {
      withChapter([&](auto c) {
        switch (pick(3)) {
          case 0:
            app_.renameChapter(c, text("Chapter"));
            break;
          case 1:
            app_.setChapterNote(c, text("Note"));
            break;
          default: {
            const DateTime from = day();
            app_.setChapterDates(c, from, from.addDays(pick(5)));
            break;
          }
        }
      });
    });
    add("setChapterRecurrence",
        [&] { withChapter([&](auto c) { app_.setChapterRecurrence(c, rule()); }); });
    add("deleteChapter", [&] {
      withChapter([&](auto c) {
        // The second draw is made only for a chapter in a series. Half of those times the whole
        // series goes, otherwise just this chapter.
        c->seriesId&& pick(2) ? app_.deleteChapterSeries(*c->seriesId) : app_.deleteChapter(c->id);
      });
    });
    add("taskChapter", [&] {
      withTask([&](auto t) {
        if (pick(3) == 0) return app_.clearTaskChapter(t);
        withChapter([&](auto c) { app_.setTaskChapter(t, c); });
      });
    });
    add("chapterGoal", [&] {
      withChapter([&](auto c) {
        const QString goalId = anyId(app_.goalStore());
        pick(2) ? app_.addGoalToChapter(c, goalId) : app_.removeGoalFromChapter(c, goalId);
      });
    });
    add("createCalendar", [&] { app_.createCalendar(text("Calendar")); });
    add("setCalendarDefaultMode", [&] {
      withCalendar([&](auto c) {
        app_.setCalendarDefaultMode(c, pick(2) ? std::optional<QString>("M") : std::nullopt);
      });
    });
    add("calendarTasks", [&] {
      withTask([&](auto t) {
        // Returning the void call leaves the lambda early, so a step either removes or adds, not
        // both.
        if (pick(2)) return app_.removeTasksFromCalendar({t});
        withCalendar([&](auto c) { app_.addTasksToCalendar({t}, c); });
      });
    });
    add("calendarEvents", [&] {
      withEvent([&](auto e) {
        if (pick(2)) return app_.removeEventsFromCalendar({e});
        withCalendar([&](auto c) { app_.addEventsToCalendar({e}, c); });
      });
    });
    add("chapterCalendar", [&] {
      withChapter([&](auto ch) {
        if (pick(2)) return app_.clearChapterCalendar(ch);
        withCalendar([&](auto c) { app_.setChapterCalendar(ch, c); });
      });
    });
    add("importTaskList", [&] {
      withCalendar([&](auto c) {
        try {
          // The list is imported into the model it was exported from, so it meets the tasks it was
          // made from.
          app_.importTaskList(app_.exportCalendarTaskList(*c));
        } catch (const Error&) {
        }
      });
    });
  }

  void addTagKinds() {
    add("createTag", [&] {
      app_.createTag(static_cast<TagKind>(pick(3)), text("Tag"),
                     pick(2) ? std::optional(color()) : std::nullopt);
    });
    add("editTag", [&] {
      withTag(
          [&](auto t) { pick(2) ? app_.setTagColor(t, color()) : app_.renameTag(t, text("Tag")); });
    });
    add("deleteTag", [&] { withTag([&](auto t) { app_.deleteTag(t); }); });
    add("recordTags", [&] {
      // Held by the base type so that the tag operations below take a task, event, chapter or goal
      // alike.
      ModelObjectPtr record;
      switch (pick(4)) {
        case 0:
          record = app_.taskStore().byId(anyId(app_.taskStore()));
          break;
        case 1:
          record = app_.eventStore().byId(anyId(app_.eventStore()));
          break;
        case 2:
          record = app_.chapterStore().byId(anyId(app_.chapterStore()));
          break;
        default:
          record = app_.goalStore().byId(anyId(app_.goalStore()));
          break;
      }
      // Null when the drawn id belongs to a deleted record.
      if (!record) return;
      const QString tagId = anyId(app_.tagStore());
      // Any tag may be drawn here whatever its kind, deleted ones too, so labels and modes are
      // tried with tags of the wrong sort.
      switch (pick(4)) {
        case 0:
          app_.addLabel(record, tagId);
          break;
        case 1:
          app_.removeLabel(record, tagId);
          break;
        case 2:
          app_.setMode(record, tagId);
          break;
        default:
          app_.clearMode(record);
          break;
      }
    });
  }

  void addTemplateKinds() {
    // The template dialog, also opened from a task.
    add("addTemplate", [&] {
      NewTemplateOptions options;
      options.name = text("Template");
      options.estimatedMinutes = 5 * pick(20);
      // The second name is a single space, so a name that is not empty and yet blank reaches
      // addTemplate().
      options.subtasks = {{.name = "Step", .estimatedMinutes = 5}, {.name = " "}};
      // Stays null when a deleted task is drawn, which is the same as opening the dialog without a
      // task.
      if (pick(2)) options.fromTask = app_.taskStore().byId(anyId(app_.taskStore()));
      if (pick(3) == 0) options.goalId = anyId(app_.goalStore());
      options.quickAccess = pick(2);
      app_.addTemplate(options);
    });
    add("editTemplateTexts", [&] {
      withTemplate([&](auto t) {
        switch (pick(4)) {
          case 0:
            app_.renameTemplate(t, text("Template"));
            break;
          case 1:
            app_.setTemplateDescription(t, text("About"));
            break;
          case 2:
            app_.setTemplateEstimate(t, 5 * pick(30));
            break;
          default:
            app_.setTemplateLocation(t, text("Place"));
            break;
        }
      });
    });
    add("setTemplateEndOfDay", [&] {
      withTemplate(
          [&](auto t) { app_.setTemplateEndOfDay(t, pick(2) == 0, pick(2) == 0, pick(2) == 0); });
    });
    add("setTemplateGoal", [&] {
      withTemplate([&](auto t) {
        app_.setTemplateGoal(t, pick(2) ? std::optional(anyId(app_.goalStore())) : std::nullopt);
      });
    });
    add("setTemplateSubtasks", [&] {
      withTemplate([&](auto t) {
        app_.setTemplateSubtasks(t, {{.name = text("Step"), .estimatedMinutes = 5 * pick(4)},
                                     {.name = "Stretch", .description = text("Slowly")}});
      });
    });
    add("applyTemplateToSeries",
        [&] { withTemplate([&](auto t) { app_.applyTemplateToSeries(t); }); });
    add("toggleTemplate", [&] {
      withTemplate([&](auto t) {
        // Drawn before the flag is chosen and regardless of its present value, so setting a flag
        // to what it already is gets tried as well.
        const bool on = pick(2) == 0;
        switch (pick(4)) {
          case 0:
            app_.setTemplateActive(t, on);
            break;
          case 1:
            app_.setTemplateShowStats(t, on);
            break;
          case 2:
            app_.setTemplateQuickAccess(t, on);
            break;
          default:
            app_.setTemplateQuickAccessStartsNow(t, on);
            break;
        }
      });
    });
    add("deleteTemplate", [&] { app_.deleteTemplate(anyId(app_.templateStore())); });
    add("templateCompanion", [&] {
      withTemplate([&](auto t) {
        if (pick(2)) return app_.removeTemplateCompanion(t, anyId(app_.templateStore()));
        // The inner draw is independent, so a template may be offered as its own companion.
        withTemplate([&](auto c) { app_.addTemplateCompanion(t, c, pick(2) == 0, pick(30)); });
      });
    });
    add("instantiateTemplate",
        [&] { withTemplate([&](auto t) { app_.instantiateTemplate(t, maybeDay()); }); });
    add("logTemplate", [&] { withTemplate([&](auto t) { app_.logTemplate(t); }); });
    add("templateFile", [&] {
      withTemplate([&](auto t) {
        const QString file = app_.exportTemplate(*t);
        try {
          // Both importers get the same exported text, and the template it came from is still in
          // the store.
          pick(2) ? void(app_.importTemplate(file)) : void(app_.importTemplateDocument(file));
        } catch (const Error&) {
        }
      });
    });
  }

  // Gives 0 to n - 1, so n must be at least 1. The standard leaves the algorithm of the
  // distribution to the library, so replay a failing seed with the same one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // With just a hundred endings per stem, names repeat now and then, which brings records of equal
  // name into a run.
  QString text(const char* stem) { return QStringLiteral("%1 %2").arg(stem).arg(pick(100)); }
  // Eight opaque greys: pick(8) = 2 gives 0xff404040 and 7 gives 0xffe0e0e0, so no channel
  // overflows into the next.
  qint64 color() { return 0xff000000 + pick(8) * 0x202020; }
  // Any id the store has held, deleted ones included.
  template <typename Store>
  QString anyId(const Store& store) {
    QStringList ids;
    store.forEach([&](const auto& record) { ids << record->id; });
    // An empty store must not reach pick(), which has no valid range for 0. It gets a made-up id
    // instead, and the operation then finds no record.
    return ids.isEmpty() ? QStringLiteral("none") : ids[pick(static_cast<int>(ids.size()))];
  }
  // Days 8 to 15 at midnight, a narrow range, so that dates often coincide with each other and
  // with the fixture's chapters.
  DateTime day() { return OperationsFixture::at(8 + pick(8), 0); }
  std::optional<DateTime> maybeDay() { return pick(3) == 0 ? std::nullopt : std::optional(day()); }
  // Days 9 to 15, from 7:00 to 20:45 in quarter hours.
  DateTime start() { return OperationsFixture::at(9 + pick(7), 7 + pick(14), 15 * pick(4)); }
  SeriesScope scope() { return static_cast<SeriesScope>(pick(3)); }
  // The rule's date falls on days 20 to 24, later than day() and start() can reach, since both
  // stop at 15.
  Recurrence rule() {
    return Recurrence(static_cast<RecurrenceFreq>(pick(3)), {},
                      OperationsFixture::at(20 + pick(5), 0));
  }

  // The live record of an id drawn from the store; nothing for a deleted one.
  template <typename Store, typename F>
  void withLive(Store& store, F&& fn) {
    // A deleted record is not drawn again: the step just does nothing. Drawing until a live one
    // turned up would not end in a store without any.
    if (auto record = store.byId(anyId(store))) fn(record);
  }
  template <typename F>
  void withTask(F&& fn) {
    withLive(app_.taskStore(), fn);
  }
  template <typename F>
  void withTwoTasks(F&& fn) {
    // Both records are looked up before fn runs, so it gets two live ones, possibly the same.
    withTask([&](auto a) { withTask([&](auto b) { fn(a, b); }); });
  }
  template <typename F>
  void withEvent(F&& fn) {
    withLive(app_.eventStore(), fn);
  }
  template <typename F>
  void withGoal(F&& fn) {
    withLive(app_.goalStore(), fn);
  }
  template <typename F>
  void withTwoGoals(F&& fn) {
    withGoal([&](auto a) { withGoal([&](auto b) { fn(a, b); }); });
  }
  // Two goals an arrow may join: the canvas view draws them only between
  // goals of the open canvas, and only when its share may be edited.
  template <typename F>
  void withEdge(F&& fn) {
    withTwoGoals([&](auto a, auto b) {
      const auto canvas = app_.canvasStore().byId(a->canvasId);
      // The canvas is looked up first because a goal can name one that has been deleted; without
      // it there is no share to ask about.
      if (canvas && b->canvasId == a->canvasId && app_.canEditShare(canvas->shareId)) fn(a, b);
    });
  }
  template <typename F>
  void withCanvas(F&& fn) {
    withLive(app_.canvasStore(), fn);
  }
  template <typename F>
  void withChapter(F&& fn) {
    withLive(app_.chapterStore(), fn);
  }
  template <typename F>
  void withCalendar(F&& fn) {
    withLive(app_.calendarStore(), fn);
  }
  template <typename F>
  void withTag(F&& fn) {
    withLive(app_.tagStore(), fn);
  }
  template <typename F>
  void withTemplate(F&& fn) {
    withLive(app_.templateStore(), fn);
  }

  // A reference, so the fixture has to outlive this object. undoRedoFault() declares it first for
  // that reason.
  AppState& app_;
  std::mt19937 rng_;
  std::vector<OperationKind> kinds_;
};

struct Fault {
  std::string what;
  const char* lastOperation;
};

// What went wrong after `count` operations of a seed, or nothing.
std::optional<Fault> undoRedoFault(unsigned seed, int count) {
  // Built anew on each call, so a shorter run of the same seed starts from the same model and
  // repeats the first steps of the longer one.
  ModelFixture f;
  const auto start = modelJson(f.app);
  RandomOperations ops(f, seed);
  const char* last = "";
  for (int i = 0; i < count; ++i) last = ops.step();
  // Taken before the first undo, because this is the state that redoing everything has to reach
  // again.
  const auto end = modelJson(f.app);
  while (f.app.undo().canUndo()) f.app.undo().undo();
  // Undoing an addition may leave a deleted record that the start never had. Those are left out of
  // the comparison; everything else has to match.
  if (const auto undone = withoutNewTombstones(start, modelJson(f.app)); undone != start) {
    return Fault{"undo all: " + firstDifference(start, undone).toStdString(), last};
  }
  while (f.app.undo().canRedo()) f.app.undo().redo();
  // Here nothing is left out: the model must equal the end state exactly, tombstones included.
  if (const auto redone = modelJson(f.app); redone != end) {
    return Fault{"redo all: " + firstDifference(end, redone).toStdString(), last};
  }
  return std::nullopt;
}

// A few seconds' worth by default; LUMENFOLD_UNDO_SEEDS asks for a soak.
int seedCount() {
  bool ok = false;
  const int asked = qEnvironmentVariableIntValue("LUMENFOLD_UNDO_SEEDS", &ok);
  // An unset variable, text that is no number, zero and negative values all give 300; "2000" gives
  // 2000.
  return ok && asked > 0 ? asked : 300;
}

TEST(RandomUndoTest, UndoingEverythingRestoresTheLoadedModelAndRedoTheEndState) {
  const int seeds = seedCount();
  for (unsigned seed = 1; seed <= static_cast<unsigned>(seeds); ++seed) {
    // Spreads the run lengths over 1 to kMaxEntries, so a run has no more steps than the stack may
    // hold entries. With a limit of 100, seed 1 would give 1 + 7919 % 100 = 20 steps and seed 2
    // would give 39.
    const int count = 1 + static_cast<int>(seed * 7919 % UndoService::kMaxEntries);
    if (!undoRedoFault(seed, count)) continue;
    int shortest = count;
    // Tries every length from 1 upwards instead of halving, because a later step can hide an
    // earlier fault, so a failing length does not mean that all longer ones fail. If no shorter
    // run fails, the full count stands.
    for (int n = 1; n < count; ++n) {
      if (undoRedoFault(seed, n)) {
        shortest = n;
        break;
      }
    }
    // Runs the shortest case once more for its details. Dereferencing without a check relies on
    // the same seed and length failing again.
    const Fault fault = *undoRedoFault(seed, shortest);
    // Does not end the test, so the remaining seeds are still tried and one run can report several
    // faults.
    ADD_FAILURE() << "seed " << seed << ", shortest failing prefix " << shortest
                  << " operations, the last " << fault.lastOperation << ": " << fault.what;
  }
}

}  // namespace
}  // namespace lumenfold::test
