/*
 * Drives the projects page through its own tool buttons, row menus, template bar and dialogs, and
 * checks what each command leaves behind: canvases, template roots, the open canvas, undo labels
 * and snack bar messages. The fixture's helpers find visible widgets, since a click can rebuild
 * the page and leave replaced ones waiting for deletion. A test sets up data through `app`, opens
 * the page, triggers a command, waits for its dialog and answers it. Because menus and dialogs
 * appear asynchronously, the next dialog has to be awaited after the click that causes it. A few
 * tests call the page's command callbacks directly instead of clicking.
 */
#include "pages/projects/canvas_commands.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "commands_test_support.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "pages/projects/project_sidebar.h"
#include "projects_harness.h"
#include "widgets/tags/import_tags_dialog.h"

namespace lumenfold::test {
namespace {

class CanvasCommandsTest : public ProjectsHarness {
 protected:
  // Runs before the base harness is torn down, so a dialog or menu left open by a failed assertion
  // is closed while the page still exists.
  ~CanvasCommandsTest() override { closeDialogsAndMenus(); }

  // Polls until a visible dialog of type T turns up. The result stays null if none appears before
  // the wait gives up, so callers assert on it before use. Naming a narrower T, such as
  // QFileDialog, keeps another open dialog from being taken for the expected one.
  template <class T = QDialog>
  T* awaitDialog() {
    T* found = nullptr;
    settleUntil([&] { return (found = shownDialog<T>()) != nullptr; });
    return found;
  }
  // Tool buttons are matched by tooltip, so the test depends on the exact tooltip wording. Returns
  // null when no visible button has it.
  QToolButton* toolButton(const QString& toolTip) {
    for (QToolButton* b : page->findChildren<QToolButton*>())
      if (b->isVisible() && b->toolTip() == toolTip) return b;
    return nullptr;
  }
  ProjectRow* row(const QString& title) {
    // Rows made in a rebuild show once the loop has run.
    QApplication::processEvents();
    // Matches the title the row shows. Two visible rows with one title would give the first found,
    // so tests that list several projects give them distinct names.
    for (ProjectRow* r : page->findChildren<ProjectRow*>())
      if (r->isVisible() && r->look().title == title) return r;
    return nullptr;
  }
  // Clicks the row's own menu button and waits for the popup. Returns null if the row is missing
  // or the menu does not come up; the result is meant for chooseRow().
  QMenu* openRowMenu(const QString& title) {
    ProjectRow* r = row(title);
    if (!r) return nullptr;
    QTest::mouseClick(r->findChild<QToolButton*>(QStringLiteral("rowMenu")), Qt::LeftButton);
    settleUntil([] { return shownMenu() != nullptr; });
    return shownMenu();
  }
  // Clicks the dialog's button reading `text`.
  static void press(QDialog* dialog, const QString& text) {
    // A failed ASSERT here returns from this helper only, and the calling test runs on. Events are
    // processed after the click so that the dialog's result has been handled when the caller
    // checks it.
    QAbstractButton* button = buttonReading(dialog, text);
    ASSERT_TRUE(button) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }
  // Collects the non-empty label texts, so that a test can look for one message without knowing
  // which label holds it or in what order they come.
  static QStringList labels(QDialog* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    return texts;
  }
  // Picks `path` in the open file dialog.
  void chooseFile(const QString& path) {
    auto* dialog = awaitDialog<QFileDialog>();
    ASSERT_TRUE(dialog);
    dialog->selectFile(path);
    // QFileDialog::accept() is protected, so it is called by name through the meta-object system.
    QMetaObject::invokeMethod(dialog, "accept");
    QApplication::processEvents();
  }
  QString snack() { return SnackBarMessenger::instance().currentText(); }
  static void clearSnacks() { SnackBarMessenger::instance().clear(); }
  // The bar of this build; one a click replaced may wait for deletion.
  QWidget* templateBar() {
    for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("templateBar")))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // With nothing to undo this gives an empty string, which then fails a comparison with the
  // expected label instead of reading an empty optional.
  QString undoLabel() { return app.undo().undoLabel().value_or(QString()); }
  void writeFile(const QString& path, const QString& text) {
    // WriteOnly truncates an existing file. The QFile closes as the function returns, which
    // flushes the text before the page reads the path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
  }

  // Lives as long as the fixture; the folder and the files written into it are removed after the
  // test.
  QTemporaryDir dir;
};

TEST_F(CanvasCommandsTest, BlankNamesCountTheCanvasesAndTheTemplates) {
  const auto first = app.createCanvas(QStringLiteral("First"));
  const auto beds = goalAt(first, 0, 0);
  // The goal id makes this a canvas nested under a goal, and the next one is a template. Both
  // count towards the number in a blank project's name.
  app.createCanvas(QStringLiteral("Beds"), false, beds->id);
  app.createCanvas(QStringLiteral("Layout"), true);
  ASSERT_TRUE(openProjects());

  QTest::mouseClick(toolButton(QStringLiteral("New project")), Qt::LeftButton);
  QDialog* prompt = awaitDialog();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New project"));
  EXPECT_EQ(prompt->findChild<QLineEdit*>()->placeholderText(), QStringLiteral("Project name"));
  press(prompt, QStringLiteral("Create"));
  // Three canvases existed (First, Beds, Layout), so the new one is the fourth and its default
  // name is "Project 4".
  ASSERT_EQ(app.canvases().size(), 4u);
  EXPECT_EQ(app.canvases().toVector().back()->name, QStringLiteral("Project 4"));
  EXPECT_EQ(state().canvasId, app.canvases().toVector().back()->id);
  EXPECT_EQ(undoLabel(), QStringLiteral("Create project"));

  QTest::mouseClick(toolButton(QStringLiteral("New template")), Qt::LeftButton);
  prompt = awaitDialog();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New template"));
  press(prompt, QStringLiteral("Create"));
  // Templates are numbered by themselves: Layout was the only template root, so the blank name
  // becomes "Template 2" although four canvases exist.
  EXPECT_EQ(app.templateRoots().back()->name, QStringLiteral("Template 2"));
  EXPECT_EQ(state().canvasId, app.templateRoots().back()->id);

  // A typed name is kept; cancelling makes nothing.
  QTest::mouseClick(toolButton(QStringLiteral("New project")), Qt::LeftButton);
  prompt = awaitDialog();
  // The spaces around the name are typed on purpose: the stored name is expected to be trimmed to
  // "Kitchen".
  QTest::keyClicks(prompt->findChild<QLineEdit*>(), QStringLiteral("  Kitchen "));
  press(prompt, QStringLiteral("Create"));
  EXPECT_EQ(app.canvases().toVector().back()->name, QStringLiteral("Kitchen"));
  QTest::mouseClick(toolButton(QStringLiteral("New project")), Qt::LeftButton);
  awaitDialog()->reject();
  QApplication::processEvents();
  // Four canvases after "Project 4", plus "Template 2" and "Kitchen", make six; the cancelled
  // prompt must not add a seventh.
  EXPECT_EQ(app.canvases().size(), 6u);
}

TEST_F(CanvasCommandsTest, DeletingCountsTheTasksUnderTheGoals) {
  struct Case {
    int tasks;
    QString message;
  };
  // One case for each wording: no mention of tasks at zero, the singular at one, the plural from
  // two.
  const Case cases[] = {
      {0, QStringLiteral("This deletes the project and all of its goals.")},
      {1, QStringLiteral("This deletes the project, all of its goals, and the 1 task under them.")},
      {2, QStringLiteral("This deletes the project, all of its goals, and the 2 tasks under them.")},
  };
  const auto keep = app.createCanvas(QStringLiteral("Keep"));
  ASSERT_TRUE(openProjects());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tasks);
    // The count goes into the name because the cancelled "Doomed 1" is still listed in the last
    // round, and the row is looked up by title.
    const QString name = QStringLiteral("Doomed %1").arg(c.tasks);
    const auto doomed = app.createCanvas(name);
    const auto goal = goalAt(doomed, 0, 0);
    std::vector<QString> taskIds;
    for (int i = 0; i < c.tasks; ++i) taskIds.push_back(app.createTaskForGoal(goal)->id);
    // Opens another canvas than the one to be deleted. The state is written directly, so a rebuild
    // has to be requested for the page to follow and show the new row.
    state().canvasId = keep->id;
    state().requestRebuild();
    chooseRow(openRowMenu(name), QStringLiteral("Delete"));
    QDialog* confirm = awaitDialog();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(labels(confirm).contains(QStringLiteral("Delete \"%1\"?").arg(name)));
    EXPECT_TRUE(labels(confirm).contains(c.message)) << labels(confirm).join(" | ").toStdString();
    if (c.tasks == 1) {
      // Cancelling keeps it all.
      press(confirm, QStringLiteral("Cancel"));
      EXPECT_TRUE(app.canvasById(doomed->id));
      EXPECT_TRUE(app.taskById(taskIds.front()));
      continue;
    }
    press(confirm, QStringLiteral("Delete"));
    QApplication::processEvents();
    EXPECT_FALSE(app.canvasById(doomed->id));
    for (const QString& id : taskIds) {
      // A deleted task may be gone from the lookup or still be found with its deleted flag set;
      // either counts as deleted.
      const auto task = app.taskById(id);
      EXPECT_TRUE(!task || task->deleted) << "the tasks under the goals go too";
    }
    // The open canvas was another one, and stays open.
    EXPECT_EQ(state().canvasId, keep->id);
  }
}

TEST_F(CanvasCommandsTest, ImportingATaskTemplateFileShowsTheReadersMessageAndMakesNothing) {
  const auto taskTemplate = std::make_shared<Template>(Template::Args{.id = "tt", .name = "Run"});
  const QString path = dir.filePath(QStringLiteral("run.json"));
  writeFile(path, app.exportTemplate(*taskTemplate));
  app.createCanvas(QStringLiteral("Garden"));
  ASSERT_TRUE(openProjects());
  const std::size_t before = app.canvases().size();
  // The expected text comes from the parser itself, fed with the same export, so the test checks
  // that the reader's message reaches the snack bar unchanged without repeating its wording.
  QString expected;
  try {
    app.parseProjectTree(app.exportTemplate(*taskTemplate));
  } catch (const FormatError& e) {
    expected = e.message();
  }
  // Had the parser accepted the file, `expected` would still be empty, and the check further down
  // would have nothing real to compare with.
  ASSERT_FALSE(expected.isEmpty());

  QTest::mouseClick(toolButton(QStringLiteral("Import template file")), Qt::LeftButton);
  chooseFile(path);
  settleUntil([this] { return !snack().isEmpty(); });
  EXPECT_EQ(snack(), expected);
  // The file is rejected before the import question is asked, so no dialog may be open.
  EXPECT_FALSE(shownDialog());
  EXPECT_EQ(app.canvases().size(), before);
}

TEST_F(CanvasCommandsTest, ImportAsksThenLetsTheTagsBeChosenAndOpensTheTemplate) {
  const auto source = app.createCanvas(QStringLiteral("Launch"));
  const auto goal = goalAt(source, 0, 0, QStringLiteral("Ship"));
  // The goal's mode tag goes into the exported file, so the import has a tag for the tag dialog to
  // offer.
  const auto focus = app.createTag(TagKind::Mode, QStringLiteral("Focus"));
  app.setGoalMode(goal, focus->id);
  const QString path = dir.filePath(QStringLiteral("launch.lumenproject"));
  writeFile(path, app.exportProjectTree(source));
  ASSERT_TRUE(openProjects());
  const std::size_t before = app.canvases().size();

  QTest::mouseClick(toolButton(QStringLiteral("Import template file")), Qt::LeftButton);
  chooseFile(path);
  QDialog* question = awaitDialog();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->windowTitle(), QStringLiteral("Import project template"));
  // QStringList comparison is ordered, so this fixes the order of the buttons as well as their
  // texts.
  EXPECT_EQ(pushButtonTexts(question),
            (QStringList{"Cancel", "Create project", "Import as template"}));
  press(question, QStringLiteral("Import as template"));
  auto* tags = awaitDialog<ImportTagsDialog>();
  ASSERT_TRUE(tags);
  // Accepts the tag dialog with its initial choices. The import finishes some time after that,
  // hence the wait below for the canvas count to rise above `before`.
  tags->accept();
  QApplication::processEvents();
  settleUntil([&] { return app.canvases().size() > before; });
  ASSERT_EQ(app.templateRoots().size(), 1u);
  EXPECT_EQ(app.templateRoots().front()->name, QStringLiteral("Launch"));
  EXPECT_EQ(state().canvasId, app.templateRoots().front()->id);
  EXPECT_EQ(snack(), QStringLiteral("Imported template \"Launch\""));
  EXPECT_EQ(undoLabel(), QStringLiteral("Import template"));

  // Cancelling the question makes nothing.
  QTest::mouseClick(toolButton(QStringLiteral("Import template file")), Qt::LeftButton);
  chooseFile(path);
  press(awaitDialog(), QStringLiteral("Cancel"));
  // Still the one template from the first import, although the same file was chosen again.
  EXPECT_EQ(app.templateRoots().size(), 1u);
}

TEST_F(CanvasCommandsTest, TheTemplateBarExportsABlankNameAsTemplateAndReportsAFailedWrite) {
  const auto blank = app.createCanvas(QStringLiteral("Draft"), true);
  // Blanks the name on the object itself, without going through a naming prompt that could put a
  // default name in its place.
  blank->name = QStringLiteral("  ");
  goalAt(blank, 0, 0, QStringLiteral("Step"));
  // Seeding the last canvas before the page opens makes the template the canvas shown, which the
  // badge and the bar depend on.
  root->router().seedLastCanvas(blank->id);
  ASSERT_TRUE(openProjects());
  auto* badge = page->findChild<QWidget*>(QStringLiteral("templateBadge"));
  ASSERT_TRUE(badge && badge->isVisible());
  auto* bar = templateBar();
  ASSERT_TRUE(bar && bar->isVisible());
  EXPECT_EQ(pushButtonTexts(bar), (QStringList{"Edit", "Export", "Use template"}));
  // A template opens locked; its canvas cannot be edited until "Edit" is pressed on the bar.
  EXPECT_FALSE(state().canEditSelected(app));

  QTest::mouseClick(buttonReading(bar, QStringLiteral("Export")), Qt::LeftButton);
  auto* save = awaitDialog<QFileDialog>();
  ASSERT_TRUE(save);
  // The name is only spaces, so the suggested file name falls back to "template" instead of
  // starting with a blank.
  EXPECT_EQ(save->windowTitle(), QStringLiteral("Export template.lumenproject"));
  const QString written = dir.filePath(QStringLiteral("out.lumenproject"));
  save->selectFile(written);
  QMetaObject::invokeMethod(save, "accept");
  QApplication::processEvents();
  QFile file(written);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), app.exportProjectTree(blank));

  // A file in place of the folder: the write fails, and says why.
  writeFile(dir.filePath(QStringLiteral("blocker")), QStringLiteral("x"));
  // The bar is looked up again after each action that may have rebuilt the page; the old pointer
  // could belong to a bar waiting for deletion.
  bar = templateBar();
  QTest::mouseClick(buttonReading(bar, QStringLiteral("Export")), Qt::LeftButton);
  save = awaitDialog<QFileDialog>();
  ASSERT_TRUE(save);
  save->selectFile(dir.filePath(QStringLiteral("blocker/out.lumenproject")));
  // Cleared just before accepting, so that a message left from the successful export cannot end
  // the wait or satisfy the check below.
  clearSnacks();
  QMetaObject::invokeMethod(save, "accept");
  settleUntil([this] { return !snack().isEmpty(); });
  EXPECT_FALSE(snack().isEmpty());
  EXPECT_TRUE(page->isVisible());

  // "Edit" unlocks the canvas, "Done editing" locks it again.
  bar = templateBar();
  QTest::mouseClick(buttonReading(bar, QStringLiteral("Edit")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(state().canEditSelected(app));
  bar = templateBar();
  ASSERT_TRUE(buttonReading(bar, QStringLiteral("Done editing")));
  QTest::mouseClick(buttonReading(bar, QStringLiteral("Done editing")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(state().canEditSelected(app));
}

TEST_F(CanvasCommandsTest, UsingSavingAndDeletingTemplates) {
  const auto garden = app.createCanvas(QStringLiteral("Garden"));
  goalAt(garden, 0, 0, QStringLiteral("Dig"));
  root->router().seedLastCanvas(garden->id);
  ASSERT_TRUE(openProjects());

  chooseRow(openRowMenu(QStringLiteral("Garden")), QStringLiteral("Save as template"));
  ASSERT_EQ(app.templateRoots().size(), 1u);
  const auto layout = app.templateRoots().front();
  // Saving switches the page to the new template, so the template bar is available for the next
  // step.
  EXPECT_EQ(state().canvasId, layout->id);
  EXPECT_EQ(snack(), QStringLiteral("Saved \"Garden\" as a template"));

  auto* bar = templateBar();
  clearSnacks();
  QTest::mouseClick(buttonReading(bar, QStringLiteral("Use template")), Qt::LeftButton);
  QDialog* prompt = awaitDialog();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Name the new project"));
  // The template's name is prefilled and selected, so the keys typed next replace it. Without the
  // selection they would be added to "Garden".
  EXPECT_EQ(prompt->findChild<QLineEdit*>()->selectedText(), layout->name);
  QTest::keyClicks(prompt->findChild<QLineEdit*>(), QStringLiteral("Allotment"));
  press(prompt, QStringLiteral("Create"));
  // Creating from a template opens the new project, so its id can be read from the open canvas.
  const auto made = app.canvasById(*state().canvasId);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, QStringLiteral("Allotment"));
  EXPECT_EQ(snack(), QStringLiteral("Created \"Allotment\" from the template"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Create project from template"));

  // Deleting a template that is not open keeps the open canvas.
  ProjectCommands commands = page->projectCommands();
  // Called directly while the project made above is open, so that the template being deleted is
  // not the open canvas.
  commands.onDeleteTemplate(*layout);
  QDialog* confirm = awaitDialog();
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(labels(confirm).contains(QStringLiteral("Delete template \"Garden\"?")));
  press(confirm, QStringLiteral("Delete"));
  EXPECT_TRUE(app.templateRoots().empty());
  EXPECT_EQ(state().canvasId, made->id);
}

TEST_F(CanvasCommandsTest, ColourAndDelegationDialogs) {
  const auto garden = app.createCanvas(QStringLiteral("Garden"));
  root->router().seedLastCanvas(garden->id);
  ASSERT_TRUE(openProjects());

  chooseRow(openRowMenu(QStringLiteral("Garden")), QStringLiteral("Project color…"));
  QDialog* colours = awaitDialog();
  ASSERT_TRUE(colours);
  EXPECT_EQ(colours->windowTitle(), QStringLiteral("Project color"));
  QWidget* wrap = colours->findChild<QWidget*>(QStringLiteral("projectColorSwatches"));
  QList<QAbstractButton*> swatches = wrap->findChildren<QAbstractButton*>();
  ASSERT_EQ(swatches.size(), 17);
  // The first swatch stands for no colour, which shifts the palette by one: swatch 3 sets
  // kProjectColors[2].
  QTest::mouseClick(swatches[3], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(garden->colorValue, qint64(kProjectColors[2]));
  EXPECT_EQ(undoLabel(), QStringLiteral("Project color"));

  // "Cancel" keeps it; the first swatch removes it.
  chooseRow(openRowMenu(QStringLiteral("Garden")), QStringLiteral("Project color…"));
  press(awaitDialog(), QStringLiteral("Cancel"));
  EXPECT_EQ(garden->colorValue, qint64(kProjectColors[2]));
  chooseRow(openRowMenu(QStringLiteral("Garden")), QStringLiteral("Project color…"));
  colours = awaitDialog();
  QTest::mouseClick(colours->findChild<QWidget*>(QStringLiteral("projectColorSwatches"))
                        ->findChildren<QAbstractButton*>()
                        .first(),
                    Qt::LeftButton);
  QApplication::processEvents();
  // The colour is optional; choosing the first swatch empties it instead of storing some default
  // value.
  EXPECT_FALSE(garden->colorValue);

  page->projectCommands().onDelegation(*garden);
  QDialog* delegation = awaitDialog();
  ASSERT_TRUE(delegation);
  EXPECT_EQ(delegation->windowTitle(), QStringLiteral("Delegation — currently not delegated"));
  QList<QAbstractButton*> options = delegation->findChildren<QAbstractButton*>();
  ASSERT_GE(options.size(), 3);
  EXPECT_TRUE(options[0]->isChecked());
  EXPECT_EQ(options[0]->text(), QStringLiteral("Auto — delegated once any goal is assigned"));
  // Option 0 is already checked. Choosing it again must change nothing, so the undo stack has to
  // keep the depth taken here, before the click.
  const qsizetype depth = app.undo().undoStack().size();
  QTest::mouseClick(options[0], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(app.undo().undoStack().size(), depth);
}

}  // namespace
}  // namespace lumenfold::test
