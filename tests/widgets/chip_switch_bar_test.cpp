/*
 * Drives the chip bar with real mouse events and checks what it reports, which chips it shows and
 * what a drop on a chip does to the tasks. The first fixture plays the bar's owner: a tap reaches
 * a callback, which logs the value, stores it and hands both filters back through setFilters.
 * Drops are judged by the task fields and the undo stack instead. The later tests use the bar
 * inside the Agenda's panel, where bar_ stays null, so they find the bar and its chips through the
 * widget tree. The last test saves pictures to be judged by eye.
 */
#include "widgets/tasks/chip_switch_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_drag.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

// The bar on a screen of its own over cards of `tasks`, owned as a list
// owns it: a filter callback stores the filter and hands it back.
class ChipSwitchBarTest : public AgendaHarness {
 protected:
  // Records named in `taskIds` must exist before this call, because the cards are built from
  // app.taskById() at once. It may be called again within a test: each call builds a new screen,
  // and bar_ then points at the newest bar.
  ChipSwitchBar* openBar(const QStringList& taskIds = {}, bool compact = false,
                         std::optional<DateTime> day = std::nullopt, bool mobile = false) {
    auto* screen = new QWidget;
    if (mobile) LayoutScope::install(screen, true);
    auto* column = new QVBoxLayout(screen);
    // Packs the bar and the cards at the top, so spare window height does not stretch them.
    column->setAlignment(Qt::AlignTop);
    bar_ = new ChipSwitchBar(
        [this](std::optional<QString> id) {
          // bar_ is read when the tap comes, not when the lambda is made: it is assigned after the
          // constructor returns. setFilters() takes both filters, so the stored label goes along
          // unchanged when the mode changes, and the other way round below.
          modeCalls_.push_back(id);
          mode_ = id;
          bar_->setFilters(mode_, label_);
        },
        [this](std::optional<QString> id) {
          labelCalls_.push_back(id);
          label_ = id;
          bar_->setFilters(mode_, label_);
        },
        day, compact);
    column->addWidget(bar_);
    // The cards stand under the bar as sources for dragCardOnto().
    for (const QString& id : taskIds) column->addWidget(new TaskCard({.task = app.taskById(id)}));
    root->setScreen(screen);
    root->show();
    root->paintNow();
    return bar_;
  }

  // Finds hidden chips too, so a test has to ask isVisible() to learn whether a chip is on show.
  // The result is null where no widget has the name.
  QWidget* chip(const QString& name) const { return root->findChild<QWidget*>(name); }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // By its segment, or by the cycling button where that stands instead.
  void showTab(ChipBarTab tab) {
    auto* bar = root->findChild<ChipSwitchBar*>();
    // The segment's name ends in the enum's integer value, so the numbering of ChipBarTab is part
    // of what this lookup relies on.
    auto* segment = bar->findChild<QToolButton*>(QStringLiteral("chipBarSegment%1").arg(int(tab)));
    if (segment->isVisible()) click(segment);
    // With the segment clicked the tab already fits and the loop does not run. Otherwise three
    // presses are enough to pass every tab once: from modes, labels is two presses away. The bound
    // also keeps a button that does nothing from looping forever.
    for (int i = 0; i < 3 && bar->tab() != tab; ++i)
      click(bar->findChild<QToolButton*>(QStringLiteral("chipBarCycle")));
    // An ASSERT in a helper leaves just the helper, so after a failure here the calling test still
    // runs on, with the wrong tab shown.
    ASSERT_EQ(bar->tab(), tab);
  }
  // A real drag of the task's card onto the middle of `target`; answers
  // whether something took it while it hovered there.
  bool dragCardOnto(const QString& taskId, QWidget* target) {
    // The card has to be on the screen already, since its size and position are used without a
    // null check.
    TaskCard* from = card(taskId);
    const QPoint start(from->width() / 2, from->height() / 2);
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    // The first move goes three times the platform's drag distance, clear of the threshold, so
    // that it starts the drag. The second one carries the card to its target.
    QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
    // All events go to the pressed card, as it keeps the mouse until the release. The target's
    // middle is therefore written in the card's own coordinates and may lie far outside its
    // rectangle.
    const QPoint over = from->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    QTest::mouseMove(from, over);
    // Must be read before the release, which ends the drag and with it the hovering.
    const bool taken = root->dragManager().acceptingTarget() != nullptr;
    QTest::mouseRelease(from, Qt::LeftButton, {}, over);
    return taken;
  }
  // An empty string stands for nothing to undo.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  QStringList shownGoalChips() const {
    QStringList names;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      // The hyphen matters: it keeps out the "goalChipAdd" button inside each chip. The prefix is
      // nine characters long, so mid(9) turns "goalChip-move" into "move".
      if (w->objectName().startsWith(QStringLiteral("goalChip-")) && w->isVisible())
        names << w->objectName().mid(9);
    }
    // In the order they stand: by run, then left to right.
    std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) {
      // Both positions are taken relative to the root, so they compare correctly whatever parents
      // the chips have.
      const QPoint pa = chip("goalChip-" + a)->mapTo(root.get(), QPoint());
      const QPoint pb = chip("goalChip-" + b)->mapTo(root.get(), QPoint());
      // The pair compares y first and x only on a tie: a chip at x 300, y 40 comes before one at x
      // 10, y 80.
      return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    return names;
  }

  ModelRecords make{app};
  ChipSwitchBar* bar_ = nullptr;
  // The owner's side of the filters, where nullopt means that no filter is set. The two vectors
  // below keep each reported value in order, so a test can also see calls that were one too many.
  std::optional<QString> mode_;
  std::optional<QString> label_;
  std::vector<std::optional<QString>> modeCalls_;
  std::vector<std::optional<QString>> labelCalls_;
};

// Three taps must give exactly three reports: "deep", then "admin" straight away with no clearing
// in between, then nullopt for the second tap on "admin".
TEST_F(ChipSwitchBarTest, TappingTheSelectedChipClearsItsFilterAndAnotherReplacesIt) {
  make.tag("deep", TagKind::Mode);
  make.tag("admin", TagKind::Mode);
  make.tag("errand", TagKind::Label);
  openBar();

  click(chip("modeChip-deep"));
  click(chip("modeChip-admin"));
  click(chip("modeChip-admin"));
  const std::vector<std::optional<QString>> expected{QStringLiteral("deep"), QStringLiteral("admin"),
                                                     std::nullopt};
  EXPECT_EQ(modeCalls_, expected);

  showTab(ChipBarTab::labels);
  EXPECT_FALSE(chip("modeChip-deep")->isVisible()) << "only the shown tab's chips stand";
  click(chip("labelChip-errand"));
  click(chip("labelChip-errand"));
  EXPECT_EQ(labelCalls_, (std::vector<std::optional<QString>>{QStringLiteral("errand"), std::nullopt}));
  EXPECT_TRUE(modeCalls_.size() == 3) << "a label tap leaves the mode filter alone";
}

// A dragged card widens to its selection, as every task drop does.
TEST_F(ChipSwitchBarTest, TasksDroppedOnChipsTakeTheTagAsOneStep) {
  for (const char* id : {"a", "b", "c", "d", "e"}) make.task(id);
  make.tag("errand", TagKind::Label);
  make.tag("deep", TagKind::Mode);
  openBar({"a", "b", "c", "d", "e"});
  // Four of the five tasks are selected and "e" is left out, which lets the same test cover a drag
  // of many and a drag of one.
  app.selection().replace(SelectionKind::Task, {"a", "b", "c", "d"});

  showTab(ChipBarTab::labels);
  // The drag starts at "b", not at the first selected task, and must still label all four.
  EXPECT_TRUE(dragCardOnto("b", chip("labelChip-errand")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Add label 4 tasks"));
  for (const char* id : {"a", "b", "c", "d"}) EXPECT_TRUE(app.taskById(id)->labelIds.contains("errand")) << id;
  EXPECT_FALSE(app.taskById("e")->labelIds.contains("errand"));

  // "e" is outside the selection, so it travels alone. The undo label then has the wording for one
  // task, and the depth grows by one step.
  const qsizetype depth = undoDepth();
  EXPECT_TRUE(dragCardOnto("e", chip("labelChip-errand")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit tags"));
  EXPECT_EQ(undoDepth(), depth + 1);

  showTab(ChipBarTab::modes);
  // The selection of four has outlived the drag of "e", so dragging "a" sets the mode on four
  // tasks again. "d" is checked because it was not the card under the pointer.
  EXPECT_TRUE(dragCardOnto("a", chip("modeChip-deep")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Set mode 4 tasks"));
  EXPECT_EQ(app.taskById("d")->modeId, QStringLiteral("deep"));
}

// "under" already has the goal, so the chip must not accept it even while it hovers, and the undo
// stack stays empty. "free" shows that the same chip does take other tasks.
TEST_F(ChipSwitchBarTest, AGoalChipRefusesATaskAlreadyUnderIt) {
  make.canvas("home");
  make.goal("move", {.canvasId = "home", .name = "Move house", .status = GoalStatus::Active});
  make.task("under", {.goalId = QStringLiteral("move")});
  make.task("free");
  openBar({"under", "free"});
  showTab(ChipBarTab::goals);
  // Checked first because dragCardOnto() uses its target without a null check.
  ASSERT_TRUE(chip("goalChip-move"));

  EXPECT_FALSE(dragCardOnto("under", chip("goalChip-move")));
  EXPECT_EQ(undoDepth(), 0);
  EXPECT_TRUE(dragCardOnto("free", chip("goalChip-move")));
  EXPECT_EQ(app.taskById("free")->goalId, QStringLiteral("move"));
}

TEST_F(ChipSwitchBarTest, AGoalChipsAddButtonOpensTheNewTaskDialogForTheGoalAndTheBarsDay) {
  make.canvas("home");
  make.goal("move", {.canvasId = "home", .name = "Move house", .status = GoalStatus::Active});
  // Looks the button up anew at each use, since every openBar() builds another bar with its own
  // chips.
  const auto addButton = [this] {
    return chip("goalChip-move")->findChild<QWidget*>(QStringLiteral("goalChipAdd"));
  };
  EditorIntentsCleared none{root.get()};
  openBar();
  showTab(ChipBarTab::goals);
  // Width of the chip without its button. The cases below compare against it to show that the
  // button takes up room of its own.
  const int bare = chip("goalChip-move")->width();
  EXPECT_FALSE(addButton()->isVisible()) << "no dialog, no button";

  // From here on there are stubs for the dialogs, so the bars opened in the loop show the button.
  EditorIntentStubs editors{root.get()};
  struct Case {
    const char* name;
    std::optional<DateTime> day;
    QString presets;
  };
  // The expected text is what the stub records for a request: the goal by itself, or the bar's day
  // in front of it when the bar has one.
  const Case cases[] = {
      {"the bar of no day", std::nullopt, "goal move"},
      {"the tasks panel's bar", DateTime::local(2026, 3, 12), "day 2026-3-12 goal move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openBar({}, false, c.day);
    showTab(ChipBarTab::goals);
    ASSERT_TRUE(addButton()->isVisible());
    EXPECT_GT(chip("goalChip-move")->width(), bare);
    click(addButton());
    // The stub's list keeps growing over the cases, so each case reads the last entry. The count
    // of two after the loop shows that every click made one request.
    EXPECT_EQ(editors.newTasks.value(editors.newTasks.size() - 1), c.presets);
    // The dialog is opened in the context of the bar itself, not of the chip or its button.
    EXPECT_EQ(editors.lastContext.data(), bar_);
  }
  EXPECT_EQ(editors.newTasks.size(), 2);
}

// The names run against the dates on purpose. Zulu comes first because it is due on 1 April; Able
// and Alpha share 1 May and fall back to their names; Apple and Bravo have no date and come last,
// again by name.
TEST_F(ChipSwitchBarTest, TheGoalsTabListsTheDaysGoalsDueFirstThenByName) {
  make.canvas("home");
  const auto goal = [&](const char* id, const char* name, std::optional<DateTime> due) {
    make.goal(id, {.canvasId = "home", .name = name, .status = GoalStatus::Active, .dueDate = due});
  };
  goal("late", "Alpha", DateTime::local(2026, 5, 1));
  goal("soon", "Zulu", DateTime::local(2026, 4, 1));
  goal("b", "Bravo", std::nullopt);
  goal("a", "Apple", std::nullopt);
  goal("tie", "Able", DateTime::local(2026, 5, 1));
  goal("done", "Done", std::nullopt);
  // Its status is still Active, so it is the accomplished flag alone that keeps this goal off the
  // tab.
  app.goalById("done")->accomplished = true;
  // A chapter in April that names two goals narrows its days to them.
  auto april = make.chapter("april");
  april->startDate = DateTime::local(2026, 4, 1);
  april->endDate = DateTime::local(2026, 4, 30);
  // Listed with "b" first, while the tab is expected to show "late" first: the due date decides,
  // not the order in the chapter. "soon" is due in April too but is not named here, so it has to
  // disappear.
  april->goalIds = {"b", "late"};

  openBar({}, false, std::nullopt);
  showTab(ChipBarTab::goals);
  EXPECT_EQ(shownGoalChips(), (QStringList{"soon", "tie", "late", "a", "b"})) << "today: all active";
  // 10 April lies inside the chapter, from 1 to 30 April. The day changes on the bar that is
  // already open, so its chips have to be rebuilt in place.
  bar_->setDay(DateTime::local(2026, 4, 10));
  EXPECT_EQ(shownGoalChips(), (QStringList{"late", "b"}));
}

// No tags or goals are made, so each tab is empty. The segments must stay visible, or there would
// be no way on from an empty tab.
TEST_F(ChipSwitchBarTest, EmptyTabsShowTheirNoteAndKeepTheToggle) {
  openBar();
  const struct {
    ChipBarTab tab;
    const char* note;
  } cases[] = {{ChipBarTab::modes, "No modes yet"},
               {ChipBarTab::goals, "No active goals"},
               {ChipBarTab::labels, "No labels yet"}};
  for (const auto& c : cases) {
    showTab(c.tab);
    auto* note = root->findChild<QLabel*>(QStringLiteral("chipBarNote"));
    EXPECT_TRUE(note->isVisible()) << c.note;
    EXPECT_EQ(note->text(), QString::fromUtf8(c.note));
    EXPECT_TRUE(root->findChild<QWidget*>(QStringLiteral("chipBarSegments"))->isVisible());
  }
}

// The backlog's compact bar cycles modes → goals → labels → modes, showing
// the next tab's icon.
TEST_F(ChipSwitchBarTest, TheCyclingButtonShowsTheNextTab) {
  openBar({}, /*compact=*/true);
  auto* cycle = root->findChild<QToolButton*>(QStringLiteral("chipBarCycle"));
  ASSERT_TRUE(cycle && cycle->isVisible());
  EXPECT_FALSE(root->findChild<QWidget*>(QStringLiteral("chipBarSegments"))->isVisible());
  const Theme& t = root->theme();
  // QIcon has no comparison, so both icons are drawn at 18 pixels and compared as images.
  const auto iconImage = [](const QIcon& icon) { return icon.pixmap(18).toImage(); };
  // Each row pairs the tab on show with the tip and icon of the one after it: with modes shown,
  // the button already says "Goals".
  const struct {
    ChipBarTab shown;
    const char* tip;
    Glyph icon;
  } cycleOrder[] = {{ChipBarTab::modes, "Goals", Glyph::accountTreeOutlined},
                    {ChipBarTab::goals, "Labels", Glyph::sellOutlined},
                    {ChipBarTab::labels, "Modes", Glyph::paletteOutlined}};
  // Every round checks first and clicks after, so the third click, made on labels, has to lead
  // back to modes.
  for (const auto& c : cycleOrder) {
    EXPECT_EQ(bar_->tab(), c.shown);
    EXPECT_EQ(cycle->toolTip(), QString::fromUtf8(c.tip));
    EXPECT_EQ(iconImage(cycle->icon()),
              iconImage(glyphIcon(c.icon, t.color(t.colors.onSurfaceVariant), 18)))
        << c.tip;
    click(cycle);
  }
  EXPECT_EQ(bar_->tab(), ChipBarTab::modes);
}

// In a narrow window selected tasks turn the bar into a strip with the
// count and its buttons.
TEST_F(ChipSwitchBarTest, TheMobileSelectionStrip) {
  for (const char* id : {"a", "b"}) make.task(id);
  make.tag("deep", TagKind::Mode);
  openBar({"a", "b"}, false, std::nullopt, /*mobile=*/true);
  // The cycling button stands here although compact is false: the mobile layout is enough to bring
  // it.
  EXPECT_TRUE(root->findChild<QToolButton*>(QStringLiteral("chipBarCycle"))->isVisible());
  auto* count = root->findChild<QLabel*>(QStringLiteral("selectionCount"));
  auto* remove = root->findChild<QToolButton*>(QStringLiteral("deleteSelected"));
  // The strip's widgets exist before anything is selected and are merely hidden, which is why they
  // can be looked up once and kept.
  EXPECT_FALSE(count->isVisible());

  app.selection().replace(SelectionKind::Task, {"a"});
  EXPECT_TRUE(count->isVisible());
  EXPECT_FALSE(chip("modeChip-deep")->isVisible());
  EXPECT_EQ(count->text(), QStringLiteral("1 selected"));
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete task"));
  app.selection().replace(SelectionKind::Task, {"a", "b"});
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete 2 tasks"));

  click(root->findChild<QToolButton*>(QStringLiteral("deselectAll")));
  EXPECT_FALSE(count->isVisible());
  EXPECT_TRUE(chip("modeChip-deep")->isVisible());

  // A selected task deleted meanwhile drops out of the targets.
  app.selection().replace(SelectionKind::Task, {"gone", "b"});
  // Two ids are selected, but "gone" matches no task. The count in the undo label is therefore 1,
  // and "a", which is not selected, has to survive.
  click(remove);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 1 tasks"));
  EXPECT_FALSE(app.taskById("b"));
  EXPECT_TRUE(app.taskById("a"));
}

// --- Over the Agenda's task list.

class AgendaChipBarTest : public ChipSwitchBarTest {
 protected:
  // Any assignedDate passed in is overwritten with kDay, the day that puts the task on the list
  // openAgenda() shows.
  void planToday(const char* id, Task::Args args = {}) {
    args.assignedDate = kDay;
    make.task(id, std::move(args));
  }
  // Searches inside the tasks panel alone, so a widget of the same name elsewhere in the window is
  // not picked by mistake. Null means that either the panel or the chip is missing.
  QWidget* agendaChip(const QString& name) const {
    auto* list = root->findChild<QWidget*>(QStringLiteral("tasksPanel"));
    return list ? list->findChild<QWidget*>(name) : nullptr;
  }
};

TEST_F(AgendaChipBarTest, AModeFilterNarrowsTheListUntilItsTagGoes) {
  make.tag("deep", TagKind::Mode);
  planToday("focused", {.modeId = QStringLiteral("deep")});
  planToday("other");
  openAgenda();
  ASSERT_TRUE(agendaChip("modeChip-deep"));
  ASSERT_TRUE(card("other"));

  click(agendaChip("modeChip-deep"));
  EXPECT_TRUE(card("focused"));
  EXPECT_FALSE(card("other"));
  click(agendaChip("modeChip-deep"));
  EXPECT_TRUE(card("other")) << "a second tap clears the filter";

  // The filter is set once more so that deleting the tag has something to clear. A filter left on
  // a deleted tag would go on hiding "other", with no chip left to tap it away.
  click(agendaChip("modeChip-deep"));
  ASSERT_FALSE(card("other"));
  app.deleteTag(app.tagById(QStringLiteral("deep")));
  root->paintNow();
  EXPECT_TRUE(card("other")) << "the filter went with its tag";
  EXPECT_TRUE(card("focused"));
}

// The reverse of dragCardOnto(): the chip is pressed and dragged, and the card receives it. The
// outcome must match a single task dropped on the chip, down to the undo label.
TEST_F(AgendaChipBarTest, AChipDraggedFromTheBarOntoACardApplies) {
  make.tag("errand", TagKind::Label);
  planToday("a");
  openAgenda();
  showTab(ChipBarTab::labels);
  QWidget* from = agendaChip("labelChip-errand");
  ASSERT_TRUE(from);
  const QPoint start = from->rect().center();
  QTest::mousePress(from, Qt::LeftButton, {}, start);
  QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
  // Tells a drag that did not start from a drop that was not accepted.
  ASSERT_TRUE(root->dragManager().dragging());
  const QPoint over = from->mapFromGlobal(card("a")->mapToGlobal(card("a")->rect().center()));
  QTest::mouseMove(from, over);
  QTest::mouseRelease(from, Qt::LeftButton, {}, over);
  EXPECT_TRUE(app.taskById("a")->labelIds.contains("errand"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit tags"));
}

// Pictures to look at: each tab, a selected chip and one under a dragged
// task, light and dark, wide and narrow.
TEST_F(AgendaChipBarTest, Pictures) {
  make.canvas("home");
  make.goal("move", {.canvasId = "home", .name = "Move house", .status = GoalStatus::Active,
                     .dueDate = DateTime::local(2026, 4, 1)});
  make.goal("write", {.canvasId = "home", .name = "Write the annual report for the board",
                      .status = GoalStatus::Active});
  for (const char* name : {"Deep work", "Admin", "Calls"}) make.tag(name, TagKind::Mode);
  app.tagById(QStringLiteral("Deep work"))->colorValue = 0xff2e7d32;
  for (const char* name : {"Errands", "Home", "Waiting for reply"}) make.tag(name, TagKind::Label);
  planToday("Pack the kitchen", {.modeId = QStringLiteral("Deep work")});
  planToday("Call the movers");
  // With the add buttons and the quick-add field, as the planner shows them.
  EditorIntentStubs editors{root.get()};
  openAgenda();
  // The mode filter leaves "Pack the kitchen" on the list, as it has this mode. That is the card
  // dragged below.
  click(agendaChip("modeChip-Deep work"));
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    for (int width : {1280, 560}) {
      root->resize(width, 800);
      root->paintNow();
      const QString suffix =
          QStringLiteral("_%1_%2").arg(mode == ThemeMode::dark ? "dark" : "light").arg(width);
      // Labels has to come last: the drag after this loop needs the labels tab open to reach its
      // chip.
      for (ChipBarTab tab : {ChipBarTab::modes, ChipBarTab::goals, ChipBarTab::labels}) {
        showTab(tab);
        root->paintNow();
        saveSnapshot(root->grab().toImage(),
                     QStringLiteral("chip_bar_tab%1").arg(int(tab)) + suffix);
      }
      // A task held over a label chip.
      TaskCard* from = card("Pack the kitchen");
      QWidget* target = agendaChip("labelChip-Home");
      const QPoint start(from->width() / 2, from->height() / 2);
      // The steps of dragCardOnto() written out, because the picture has to be taken between the
      // hover and the release.
      QTest::mousePress(from, Qt::LeftButton, {}, start);
      QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
      QTest::mouseMove(from, from->mapFromGlobal(target->mapToGlobal(target->rect().center())));
      // The chip under the pointer, without the card over it.
      root->dragManager().feedback()->hide();
      root->paintNow();
      saveSnapshot(root->grab().toImage(), QStringLiteral("chip_bar_hovered") + suffix);
      // Cancelled before the release, so nothing is dropped and the task looks the same in the
      // next round's pictures.
      root->dragManager().cancel();
      QTest::mouseRelease(from, Qt::LeftButton);
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
