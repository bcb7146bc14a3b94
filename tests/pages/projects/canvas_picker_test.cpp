/*
 * Tests the picker that chooses a project for a goal: first its candidate list, then the dialog
 * and its answers, then its use from a goal card's context menu. The fixture fills the store with
 * projects that must be offered and others that must not, so an expected list checks filter and
 * order together. The dialog tests start the picker, run the event loop until it shows, act on it
 * with mouse or keyboard, and only then await the answer.
 */
#include "widgets/goals/canvas_picker_dialog.h"

#include <QMenu>

#include "commands_test_support.h"
#include "projects_harness.h"

namespace lumenfold::test {
namespace {

// Own projects "Home" and "Work", a template, a sub-canvas, an editable
// shared project and a view-only one, in that store order.
class CanvasPickerTest : public ProjectsHarness {
 protected:
  CanvasPickerTest() {
    // Refuses just the share id "viewer", so "team" (share "crew") is editable and "club" is not.
    app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
    home = app.createCanvas(QStringLiteral("Home"));
    app.createCanvas(QStringLiteral("Layout"), true);
    const auto goal = goalAt(home, 0, 0, QStringLiteral("Kitchen"));
    // The goal id makes this a sub-canvas, which no expected list contains.
    app.createCanvas(QStringLiteral("Kitchen plan"), false, goal->id);
    for (const auto& [id, share] : {std::pair{"team", "crew"}, std::pair{"club", "viewer"}}) {
      // The id doubles as the name, so "team" can stand for both in the cases below.
      app.canvasStore().add(std::make_shared<Canvas>(Canvas::Args{
          .id = id, .name = id, .sync = {.shareId = QString::fromUtf8(share)}}));
    }
    // Created after the shared projects, so "Work" behind "team" shows that own projects are not
    // sorted to the front.
    work = app.createCanvas(QStringLiteral("Work"));
  }
  ~CanvasPickerTest() override { closeDialogsAndMenus(); }

  QStringList names(const CanvasPickerOptions& options) {
    QStringList found;
    for (const auto& canvas : canvasPickerCandidates(app, options)) found << canvas->name;
    return found;
  }
  // The choices of the open picker, top to bottom.
  static QList<QAbstractButton*> choices(QDialog* dialog) {
    return dialog->findChildren<QAbstractButton*>();
  }
  // Compares the whole text; with no such button the answer is null.
  static QAbstractButton* choice(QDialog* dialog, const QString& text) {
    for (QAbstractButton* b : choices(dialog))
      if (b->text() == text) return b;
    return nullptr;
  }
  // Answers null when no dialog shows within settleUntil's second.
  QDialog* awaitPicker() {
    QDialog* found = nullptr;
    settleUntil([&] { return (found = shownDialog()) != nullptr; });
    return found;
  }

  std::shared_ptr<Canvas> home;
  std::shared_ptr<Canvas> work;
};

TEST_F(CanvasPickerTest, CandidatesAreEditableRootProjectsInStoreOrder) {
  struct Case {
    const char* name;
    CanvasPickerOptions options;
    QStringList expected;
  };
  // Without the template, the sub-canvas and the view-only "club", the store leaves Home, team,
  // Work; the link case drops "team" as well, because it is shared.
  const Case cases[] = {
      {"move", {}, {"Home", "team", "Work"}},
      {"excluding one", {.excludeCanvasId = QStringLiteral("team")}, {"Home", "Work"}},
      {"link: own and unshared only",
       {.allowNew = false, .excludeCanvasId = std::nullopt, .ownNonSharedOnly = true},
       {"Home", "Work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(c.options), c.expected);
  }
}

TEST_F(CanvasPickerTest, NewCanvasAnswersEmptyAndDismissingAnswersNone) {
  ASSERT_TRUE(openProjects());
  auto picking = showCanvasPickerDialog(page, app);
  QDialog* picker = awaitPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Move goal to…"));
  QStringList texts;
  for (QAbstractButton* b : choices(picker)) texts << b->text();
  EXPECT_EQ(texts, (QStringList{"Home", "team", "Work", "New canvas"}));
  QTest::mouseClick(choice(picker, QStringLiteral("New canvas")), Qt::LeftButton);
  // An answer holding an empty id means a new canvas, while no answer at all means the picker was
  // dismissed, so callers must tell the two apart.
  EXPECT_EQ(await(picking), std::optional<QString>(QString()));

  auto again = showCanvasPickerDialog(page, app);
  picker = awaitPicker();
  ASSERT_TRUE(picker);
  QTest::keyClick(picker, Qt::Key_Escape);
  EXPECT_EQ(await(again), std::nullopt);

  auto third = showCanvasPickerDialog(page, app);
  picker = awaitPicker();
  QTest::mouseClick(choice(picker, QStringLiteral("Work")), Qt::LeftButton);
  EXPECT_EQ(await(third), std::optional<QString>(work->id));
}

TEST_F(CanvasPickerTest, AGoalsMenuMovesAndLinksThroughThePicker) {
  const auto goal = goalAt(home, 200, 0, QStringLiteral("Paint"));
  root->router().seedLastCanvas(home->id);
  ASSERT_TRUE(openProjects());
  // Serves both right clicks, so the linking in between must leave the card in place.
  const QPoint onCard = scene().cardRect(goal->id)->center().toPoint();

  QMenu* menu = rightClickOn(*root, &scene(), onCard);
  ASSERT_TRUE(menu);
  chooseRow(menu, QStringLiteral("Link to canvas…"));
  QDialog* picker = awaitPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Link goal to…"));
  QStringList texts;
  for (QAbstractButton* b : choices(picker)) texts << b->text();
  // "Home" is the goal's own project, "team" is shared, and links offer no "New canvas".
  EXPECT_EQ(texts, QStringList{"Work"});
  QTest::mouseClick(choice(picker, QStringLiteral("Work")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Link goal"));

  menu = rightClickOn(*root, &scene(), onCard);
  ASSERT_TRUE(menu);
  chooseRow(menu, QStringLiteral("Move to project…"));
  picker = awaitPicker();
  ASSERT_TRUE(picker);
  QTest::mouseClick(choice(picker, QStringLiteral("New canvas")), Qt::LeftButton);
  QApplication::processEvents();
  const auto made = app.canvasById(goal->canvasId);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, QStringLiteral("Paint"));
  EXPECT_NE(made->id, home->id);
  // The move is recorded after the project's creation, so its label is on top.
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Move goal"));
}

}  // namespace
}  // namespace lumenfold::test
