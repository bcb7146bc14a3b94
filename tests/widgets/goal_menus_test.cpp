#include "widgets/goals/goal_menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "app/planner_root.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/context_menus.h"
#include "widgets/menu_test_support.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

const QString kDivider = QStringLiteral("—");
// The fixed present for all tests; the date picker falls back to its day, 10 March 2026.
const DateTime kNow = DateTime::local(2026, 3, 10, 9, 30);

// A goal card of a canvas: it opens the goal menu from its context-menu
// event, as the projects page will.
class GoalCardStandIn : public QWidget {
 public:
  explicit GoalCardStandIn(AppState& state) : state_(state) { setMinimumSize(300, 200); }

  // Set before each right click, since the event handler reads goal and canEdit at that moment.
  std::shared_ptr<Goal> goal;
  bool canEdit = true;
  // Collects the ids handed to the rename callback; the card itself renames nothing.
  QStringList renamed;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    showGoalCardMenu(this, state_, goal, event->globalPos(), canEdit,
                     [this](const QString& id) { renamed << id; });
  }

 private:
  AppState& state_;
};

// The rows as read, dividers as "—"; dimmed rows in brackets.
QStringList rowTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* row : menu->actions()) {
    if (row->isSeparator()) {
      texts << kDivider;
    } else {
      // Brackets put the enabled state into the text, so one list comparison checks wording, order
      // and dimming together.
      texts << (row->isEnabled() ? row->text() : QLatin1Char('[') + row->text() + QLatin1Char(']'));
    }
  }
  return texts;
}

// Goals g1 to g3 and a goal "t" in an editable share, links l1 and l2 to it
// on another canvas, a goal "v" in a view-only share with a link "lv" to
// it, and tasks t1 to t3; `makeTags` adds two modes and two labels.
class GoalMenusTest : public ::testing::Test {
 protected:
  GoalMenusTest() {
    // Zero duration makes animations end at once, so tests need not wait for them. The factor is
    // global to the process, which is why the destructor sets it back to 1.
    animation::setDurationFactor(0);
    // Only the share called viewer is read-only. Goal t in share team therefore counts as
    // editable, and goal v does not.
    app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
    for (const char* id : {"g1", "g2", "g3"}) make.goal(id, {.canvasId = "c1"});
    make.goal("t", {.canvasId = "c2", .sync = {.shareId = "team"}});
    make.goal("v", {.canvasId = "c3", .sync = {.shareId = "viewer"}});
    // Two links share the target t, which lets tests tell a change made once per goal from one
    // made once per card.
    for (const char* id : {"l1", "l2"}) make.goal(id, {.canvasId = "c1", .linkTargetId = "t"});
    make.goal("lv", {.canvasId = "c1", .linkTargetId = "v"});
    for (const char* id : {"t1", "t2", "t3"}) make.task(id);
    // Comes after the records are built. Tests still take undoDepth() beforehand and compare with
    // that, rather than assume an empty stack.
    app.undo().enable();

    card = new GoalCardStandIn(app);
    placeAlone(*root, card);
  }
  ~GoalMenusTest() override {
    closeRoot(root);
    animation::setDurationFactor(1);
  }

  std::shared_ptr<Goal> goal(const QString& id) { return app.goalById(id); }
  // An empty stack gives an empty string, so a comparison with an expected label fails instead of
  // reading an empty optional.
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  static void settle() { settleMenus(); }

  // Right-clicks the card of `id` through the window, as a user does.
  QMenu* openMenuOn(const QString& id, bool canEdit = true) {
    card->goal = goal(id);
    card->canEdit = canEdit;
    return rightClickMenu(*root, card);
  }
  QMenu* choose(QMenu* menu, const QString& text) { return chooseRow(menu, text); }
  // Opens the menu on a card and picks one row after another, each from the menu that the previous
  // pick returned. The result is what the last pick returned, so a path ending on a submenu row
  // hands back that submenu. If a menu is absent before the path is used up, the test is marked
  // failed and the walk stops.
  QMenu* follow(const QString& id, const QStringList& path, bool canEdit = true) {
    QMenu* menu = openMenuOn(id, canEdit);
    for (const QString& text : path) {
      if (!menu) {
        ADD_FAILURE() << "no menu for " << text.toStdString();
        return nullptr;
      }
      menu = choose(menu, text);
    }
    return menu;
  }
  void makeTags() {
    make.tag("focus", TagKind::Mode);
    make.tag("rest", TagKind::Mode);
    make.tag("home", TagKind::Label);
    make.tag("work", TagKind::Label);
  }
  void select(const QStringList& ids) { app.selection().replace(SelectionKind::Goal, ids); }

  // Declared before root so that the fixed time is in place when the planner is built, and
  // outlives it.
  FakeClock clock{kNow};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({700, 500});
  // Refers into *root, so root must stay declared above it; make in turn needs app.
  AppState& app = root->appState();
  ModelRecords make{app};
  GoalCardStandIn* card = nullptr;
};

TEST_F(GoalMenusTest, EntriesFollowTheTargetsAndWhoMayEditThem) {
  makeTags();
  // A short local name keeps the expected rows below readable.
  const QString d = kDivider;
  struct Case {
    const char* name;
    QStringList selectedGoals;
    QString clicked;
    bool canEdit;
    QStringList rows;
  };
  // Two separate rights show in these rows. Changes to content follow the goal that is finally
  // edited, the target in the case of a link, while Move and Delete follow the page's canEdit
  // flag. So l1 with a false flag keeps Rename enabled but dims Delete, and v with a true flag
  // does the reverse.
  const Case cases[] = {
      {"a plain goal",
       {},
       "g1",
       true,
       {"Open", "Rename", "Edit description…", "Add task", d, "Active when…", "Mark accomplished",
        "Set due date…", d, "Set mode…", "Add label…", d, "Move to project…", "Link to canvas…", d, "Delete"}},
      {"a link on a page whose flag is false: its editable target decides",
       {},
       "l1",
       false,
       {"Open", "Rename", "Edit description…", "Add task", d, "Active when…", "Mark accomplished",
        "Set due date…", d, "Set mode…", "Add label…", d, "[Move to project…]", "Link to canvas…",
        "Unlink", d, "[Delete]"}},
      {"a goal of a view-only share: Delete follows the page",
       {},
       "v",
       true,
       {"Open", "[Rename]", "[Edit description…]", "[Add task]", d, "[Active when…]", "[Mark accomplished]",
        "[Set due date…]", d, "[Set mode…]", "[Add label…]", d, "Move to project…", "Link to canvas…", d, "Delete"}},
      {"a link to a view-only goal: Unlink stays",
       {},
       "lv",
       false,
       {"Open", "[Rename]", "[Edit description…]", "[Add task]", d, "[Active when…]", "[Mark accomplished]",
        "[Set due date…]", d, "[Set mode…]", "[Add label…]", d, "[Move to project…]",
        "Link to canvas…", "Unlink", d, "[Delete]"}},
      {"two goals start with a divider",
       {"g1", "g2"},
       "g2",
       true,
       {d, "Active when…", "Mark 2 goals accomplished", "Set due date…", d, "Set mode…",
        "Add label…", d, "Move 2 goals to project…", d, "Delete 2 goals"}},
      {"a goal outside the selection is the one target",
       {"g1", "g2"},
       "g3",
       true,
       {"Open", "Rename", "Edit description…", "Add task", d, "Active when…", "Mark accomplished",
        "Set due date…", d, "Set mode…", "Add label…", d, "Move to project…", "Link to canvas…", d, "Delete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the previous case's selection, also when the list is empty, so cases do not depend
    // on their order.
    select(c.selectedGoals);
    QMenu* menu = openMenuOn(c.clicked, c.canEdit);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rowTexts(menu), c.rows);
    // Closes the menu before the next round; an open popup would take the next right click.
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
  }
}

TEST_F(GoalMenusTest, OpeningTakesOverATaskSelectionAndKeepsAGoalSelection) {
  app.selection().replace(SelectionKind::Task, {"t1", "t2", "t3"});
  QMenu* menu = openMenuOn("g1");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(app.selection().kind(), SelectionKind::Goal);
  // The three selected tasks must not count as targets: the selection becomes just the clicked
  // goal.
  EXPECT_EQ(app.selection().ids(), QStringList{"g1"});
  QTest::keyClick(menu, Qt::Key_Escape);
  settle();

  // A selected goal that went meanwhile is left out of the count.
  select({"g1", "gone", "g2"});
  menu = openMenuOn("g2");
  ASSERT_NE(menu, nullptr);
  // The id "gone" has no record and is dropped from the selection itself, not merely from the
  // count.
  EXPECT_EQ(app.selection().ids(), (QStringList{"g1", "g2"}));
  EXPECT_EQ(rowTexts(menu).last(), QStringLiteral("Delete 2 goals"));
}

TEST_F(GoalMenusTest, WithoutTagsNoModeOrLabelEntries) {
  QMenu* menu = openMenuOn("g1");
  ASSERT_NE(menu, nullptr);
  // Skips the first five rows: Open, Rename, Edit description…, Add task and a divider. The mode
  // and label group is empty here, so its two dividers stand side by side in the list of actions;
  // QMenu by default merges such neighbours when it paints.
  EXPECT_EQ(rowTexts(menu).mid(5), (QStringList{"Active when…", "Mark accomplished",
                                                "Set due date…", kDivider, kDivider,
                                                "Move to project…", "Link to canvas…", kDivider,
                                                "Delete"}));
}

TEST_F(GoalMenusTest, ContentChangesTheLinkedGoalOnceAndPlacementTheCards) {
  makeTags();
  // Two links to one goal: its mode changes once, under the single label.
  select({"l1", "l2"});
  const qsizetype depth = undoDepth();
  QMenu* modes = follow("l1", {"Set mode…"});
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(rowTexts(modes), (QStringList{"focus", "rest", "None"}));
  choose(modes, "rest");
  EXPECT_EQ(goal("t")->modeId, QStringLiteral("rest"));
  // The mode lands on the target t, and the link's own field stays unset.
  EXPECT_FALSE(goal("l1")->modeId.has_value());
  // One step for two selected links, so a single undo takes the whole change back.
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit goal tags"));

  // Status goes over the cards: one step over both links.
  follow("l1", {"Active when…", "Never"});
  // The label counts the 2 cards chosen, though both lead to the one goal t.
  EXPECT_EQ(undoLabel(), QStringLiteral("Change status of 2 goals"));
  EXPECT_EQ(goal("t")->status, GoalStatus::Inactive);
  select({"g1", "g2"});
  follow("g1", {"Active when…", "Always"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Change status of 2 goals"));
  EXPECT_EQ(goal("g1")->status, GoalStatus::Active);
  EXPECT_EQ(goal("g2")->status, GoalStatus::Active);

  // Labels only add: a goal that has one keeps a single copy.
  goal("g1")->labelIds = {"home"};
  select({"g1", "g2", "l1"});
  follow("g2", {"Add label…", "home"});
  // Counts g1 as well, although it already had the label and does not change.
  EXPECT_EQ(undoLabel(), QStringLiteral("Add label to 3 goals"));
  EXPECT_EQ(goal("g1")->labelIds, QStringList{"home"});
  EXPECT_EQ(goal("g2")->labelIds, QStringList{"home"});
  EXPECT_EQ(goal("t")->labelIds, QStringList{"home"});
}

TEST_F(GoalMenusTest, OneGoalsSubmenusShowItsValuesChecked) {
  makeTags();
  goal("t")->modeId = QStringLiteral("focus");
  // The same label twice, to show that a repeated label appears as one row with its count, "work
  // ×2". Mode and labels are set on the target t, while the status below is set on the link
  // itself.
  goal("t")->labelIds = {"work", "work"};
  goal("l1")->status = GoalStatus::Active;
  QMenu* statuses = follow("l1", {"Active when…"});
  ASSERT_NE(statuses, nullptr);
  EXPECT_EQ(rowTexts(statuses), (QStringList{"Auto", "Always", "Never"}));
  EXPECT_FALSE(rowChecked(statuses, "Auto"));
  EXPECT_TRUE(rowChecked(statuses, "Always"));
  QTest::keyClick(statuses, Qt::Key_Escape);
  settle();
  QMenu* labels = follow("l1", {"Add label…"});
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(rowTexts(labels), (QStringList{"home", "work ×2"}));
  EXPECT_FALSE(rowChecked(labels, "home"));
  EXPECT_TRUE(rowChecked(labels, "work ×2"));
  QTest::keyClick(labels, Qt::Key_Escape);
  settle();
  QMenu* modes = follow("l1", {"Set mode…"});
  ASSERT_NE(modes, nullptr);
  EXPECT_TRUE(rowChecked(modes, "focus"));
  EXPECT_FALSE(rowChecked(modes, "None"));
  QTest::keyClick(modes, Qt::Key_Escape);
  settle();

  // Over several goals nothing is checked.
  select({"l1", "g1"});
  statuses = follow("l1", {"Active when…"});
  ASSERT_NE(statuses, nullptr);
  for (const char* row : {"Auto", "Always", "Never"})
    EXPECT_FALSE(rowChecked(statuses, row)) << row;
}

TEST_F(GoalMenusTest, AccomplishmentBringsEveryTargetToOneState) {
  // Starts from a mixed state: g1 is done, the others are not. A mixed selection is brought to
  // done first, and only when all are done does the row offer the way back.
  goal("g1")->accomplished = true;
  select({"g1", "g2", "l1", "l2"});
  follow("g2", {"Mark 4 goals accomplished"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Accomplish 4 goals"));
  // Four cards stand for three goals, since l1 and l2 share t. Flipping t once per card would
  // leave it where it began.
  for (const char* id : {"g1", "g2", "t"}) EXPECT_TRUE(goal(id)->accomplished) << id;

  follow("l2", {"Mark 4 goals not accomplished"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Unaccomplish 4 goals"));
  for (const char* id : {"g1", "g2", "t"}) EXPECT_FALSE(goal(id)->accomplished) << id;

  // With nothing selected, g3 is the only target and the undo label is the one for a single goal.
  app.selection().clear();
  follow("g3", {"Mark accomplished"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Toggle goal"));
  EXPECT_TRUE(goal("g3")->accomplished);
}

TEST_F(GoalMenusTest, EntriesOfOneGoal) {
  follow("g1", {"Rename"});
  EXPECT_EQ(card->renamed, QStringList{"g1"});

  // Takes the number of tasks beforehand, because the fixture already holds t1 to t3.
  const qsizetype tasks = app.taskStore().live().size();
  follow("g1", {"Add task"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Add task"));
  EXPECT_EQ(app.taskStore().live().size(), tasks + 1);

  follow("l1", {"Unlink"});
  EXPECT_EQ(undoLabel(), QStringLiteral("Unlink goal"));
  // The former link stays as a goal of its own; only its target is cleared.
  EXPECT_FALSE(goal("l1")->linkTargetId.has_value());

  // A dimmed row does nothing when clicked.
  const qsizetype depth = undoDepth();
  follow("g2", {"Delete"}, /*canEdit=*/false);
  EXPECT_NE(goal("g2"), nullptr);
  EXPECT_EQ(undoDepth(), depth);
  // Clicking a dimmed row leaves the menu open, so it is closed here before the next right click.
  for (QMenu* menu : shownMenus()) menu->close();
  settle();

  // One goal is still counted, and the selection goes with it.
  follow("g2", {"Delete"});
  EXPECT_EQ(goal("g2"), nullptr);
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete 1 goals"));
  EXPECT_FALSE(app.selection().isNotEmpty());
  // Undo must bring the record back, so the goal is looked up again by id instead of through an
  // old pointer.
  app.undo().undo();
  EXPECT_NE(goal("g2"), nullptr);
}

TEST_F(GoalMenusTest, DueDatePickerOpensOnTheLinkedGoalsDay) {
  // Set on the target t while the menu is opened on l1, so the picker has to follow the link to
  // find the day.
  goal("t")->dueDate = DateTime::local(2026, 4, 2);
  follow("l1", {"Set due date…"});
  QDialog* picker = shownDialog();
  ASSERT_NE(picker, nullptr);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 2));
  calendar->setSelectedDate(QDate(2026, 4, 9));
  QTest::mouseClick(buttonReading(picker, "OK"), Qt::LeftButton);
  settle();
  EXPECT_EQ(undoLabel(), QStringLiteral("Change goal date"));
  EXPECT_EQ(goal("t")->dueDate, DateTime::local(2026, 4, 9));

  // Cancelled: nothing changes; without a due date it opens on today.
  const qsizetype depth = undoDepth();
  follow("g1", {"Set due date…"});
  picker = shownDialog();
  ASSERT_NE(picker, nullptr);
  // The day of kNow, not that of the machine, so the check holds on any date.
  EXPECT_EQ(picker->findChild<QCalendarWidget*>()->selectedDate(), QDate(2026, 3, 10));
  QTest::mouseClick(buttonReading(picker, "Cancel"), Qt::LeftButton);
  settle();
  EXPECT_EQ(undoDepth(), depth);
  EXPECT_FALSE(goal("g1")->dueDate.has_value());
}

TEST_F(GoalMenusTest, DescriptionDialogSavesTheTextAsTypedOnlyOnSave) {
  goal("t")->description = QStringLiteral("Ship it");
  follow("l1", {"Edit description…"});
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Description"));
  auto* field = dialog->findChild<QPlainTextEdit*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->toPlainText(), QStringLiteral("Ship it"));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("What is this goal about?"));
  EXPECT_EQ(field->width(), 420);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Save"}));

  // Cancel and Escape change nothing.
  QTest::keyClicks(field, QStringLiteral(" now"));
  QTest::mouseClick(buttonReading(dialog, "Cancel"), Qt::LeftButton);
  settle();
  EXPECT_EQ(goal("t")->description, QStringLiteral("Ship it"));
  follow("l1", {"Edit description…"});
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  // Sends the key to the text field, where the focus is, so the dialog must also close when the
  // field gets Escape first.
  QTest::keyClick(dialog->findChild<QPlainTextEdit*>(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(shownDialog(), nullptr);
  EXPECT_EQ(goal("t")->description, QStringLiteral("Ship it"));

  // Save passes the text as typed, new lines included; the model trims
  // its ends.
  follow("l1", {"Edit description…"});
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  field = dialog->findChild<QPlainTextEdit*>();
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("First "));
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClicks(field, QStringLiteral("then more "));
  QTest::mouseClick(buttonReading(dialog, "Save"), Qt::LeftButton);
  settle();
  // Only the blank at the very end is trimmed. The one before the line break remains, since it
  // lies inside the text.
  EXPECT_EQ(goal("t")->description, QStringLiteral("First \nthen more"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Edit description"));
}

// Saves pictures for 2 window sizes times 2 themes, with 3 images in each round: the menu over the
// window, the status submenu and the description dialog. That makes 12, with names such as
// goal_menu_560_dark_status.
TEST_F(GoalMenusTest, Pictures) {
  makeTags();
  goal("l1")->status = GoalStatus::Active;
  for (const QSize size : {QSize(1280, 800), QSize(560, 800)}) {
    root->resize(size);
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      // Runs the event loop until the setting is applied, so the pictures do not show the previous
      // theme.
      QCoro::waitFor(root->settings().setThemeMode(mode));
      settle();
      const QString name = QStringLiteral("goal_menu_%1_%2")
                               .arg(size.width())
                               .arg(mode == ThemeMode::dark ? "dark" : "light");
      QMenu* menu = openMenuOn("l1", false);
      ASSERT_NE(menu, nullptr);
      // Hovers the second row, Rename, so that the picture shows a highlighted entry;
      // processEvents() then lets the hover be handled.
      QTest::mouseMove(menu, menu->actionGeometry(menu->actions()[1]).center());
      QApplication::processEvents();
      // grab() renders only this window and its children. The menu is a window of its own, so it
      // is painted on top at the place where it appears on screen.
      QImage image = root->grab().toImage();
      {
        // The inner block ends the painter before the image is saved and later assigned anew.
        QPainter p(&image);
        p.drawPixmap(root->mapFromGlobal(menu->geometry().topLeft()), menu->grab());
      }
      saveSnapshot(image, name);
      QMenu* statuses = choose(menu, "Active when…");
      ASSERT_NE(statuses, nullptr);
      image = statuses->grab().toImage();
      // Doubled in size, since the submenu alone makes a small picture.
      saveSnapshot(image.scaled(image.size() * 2), name + QStringLiteral("_status"));
      QTest::keyClick(statuses, Qt::Key_Escape);
      settle();
      goal("t")->description = QStringLiteral("Launch the spring release with the team.");
      follow("l1", {"Edit description…"}, false);
      QDialog* dialog = shownDialog();
      ASSERT_NE(dialog, nullptr);
      saveSnapshot(dialog->grab().toImage(), name + QStringLiteral("_description"));
      // Closes the dialog, so that shownDialog() in the next round finds the new one.
      dialog->reject();
      settle();
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
