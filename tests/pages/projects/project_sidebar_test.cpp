/*
 * Checks the list of projects beside the canvas, and the bar and sheet that take its place in a
 * narrow window. Two tests call the functions that build menu entries directly; the others create
 * canvases through the app, open the Projects page and read the rows, menus and chosen canvas back
 * from live widgets. A canvas that should be open at the start is seeded in the router before the
 * page opens. Model changes rebuild the rows and a resize across 600 px replaces the page, so the
 * helpers look widgets up anew on each call instead of keeping pointers.
 */
#include "pages/projects/project_sidebar.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <QMenu>
#include <QToolButton>

#include "pages/projects/mobile_canvas_bar.h"
#include "projects_harness.h"
#include "state/controllers/settings_controller.h"
#include "commands_test_support.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Adds row, button and menu lookups to the harness. They go through page, so openProjects must
// have succeeded before they are used.
class ProjectSidebarTest : public ProjectsHarness {
 protected:
  // Runs before the harness destructor, so dialogs and menus are closed while the root window
  // still exists.
  ~ProjectSidebarTest() override { closeDialogsAndMenus(); }

  // Take it anew after resizeWindow, which may have put another page, with its own sidebar, into
  // page.
  Sidebar& sidebar() { return *page->sidebar(); }
  // The project rows on screen, top to bottom.
  std::vector<ProjectRow*> projectRows() {
    // Rows from a rebuild become visible only after a turn of the event loop; without it the
    // visibility test below would drop them.
    QApplication::processEvents();
    std::vector<ProjectRow*> rows;
    for (ProjectRow* row : sidebar().findChildren<ProjectRow*>()) {
      // The object name keeps out ProjectRow widgets that are used for something else under
      // another name.
      if (row->isVisible() && row->objectName() == QStringLiteral("projectRow")) rows.push_back(row);
    }
    // findChildren answers in the order of the object tree, which need not be the order on screen,
    // so the rows are sorted by their global y.
    std::sort(rows.begin(), rows.end(), [](ProjectRow* a, ProjectRow* b) {
      return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    return rows;
  }
  // Searches the whole page, so template rows are found as well as projects. The first visible
  // match wins, hence titles should be unique within a test. Answers null when no such row is
  // showing, which the tests use to check that a row is folded away.
  ProjectRow* row(const QString& title) {
    // Rows made in a rebuild show once the loop has run.
    QApplication::processEvents();
    // Hidden rows are passed over, so a row that is merely folded away counts as absent.
    for (ProjectRow* r : page->findChildren<ProjectRow*>())
      if (r->isVisible() && r->look().title == title) return r;
    return nullptr;
  }
  // Reads the titles top to bottom, so one comparison checks the order, the nesting and which rows
  // are folded.
  QStringList titles() {
    QStringList names;
    for (ProjectRow* r : projectRows()) names << r->look().title;
    return names;
  }
  // Matches the object name or the tool tip, whichever the caller knows. A hidden button counts as
  // missing and gives null, so the result can be used directly in EXPECT_TRUE and EXPECT_FALSE.
  static QToolButton* button(QWidget* in, const QString& nameOrTip) {
    for (QToolButton* b : in->findChildren<QToolButton*>())
      if (b->isVisible() && (b->objectName() == nameOrTip || b->toolTip() == nameOrTip)) return b;
    return nullptr;
  }
  // The row must be showing its "rowMenu" button, as the click goes straight to what the lookup
  // answers. The menu may need some turns of the event loop to appear, hence the wait.
  QMenu* openRowMenu(ProjectRow* r) {
    QTest::mouseClick(button(r, QStringLiteral("rowMenu")), Qt::LeftButton);
    settleUntil([] { return shownMenu() != nullptr; });
    return shownMenu();
  }
  // "Garden" with "Beds plan" below it and "Soil plan" below that, then
  // "House"; answers the two roots.
  std::pair<std::shared_ptr<Canvas>, std::shared_ptr<Canvas>> makeTree() {
    // A canvas hangs below another by way of a goal: the id of a goal on the upper canvas is
    // passed as the parent of the lower one. The chain is Garden, goal Beds, Beds plan, goal Soil,
    // Soil plan. House is created last and so comes after Garden in the list.
    const auto garden = app.createCanvas(QStringLiteral("Garden"));
    const auto beds = goalAt(garden, 0, 0, QStringLiteral("Beds"));
    const auto bedsCanvas = app.createCanvas(QStringLiteral("Beds plan"), false, beds->id);
    const auto soil = goalAt(bedsCanvas, 0, 0, QStringLiteral("Soil"));
    app.createCanvas(QStringLiteral("Soil plan"), false, soil->id);
    return {garden, app.createCanvas(QStringLiteral("House"))};
  }
  void expandTemplates() {
    QWidget* header = sidebar().findChild<QWidget*>(QStringLiteral("templatesHeader"));
    // The click lands 40 px from the left edge at half height, not in the middle of the header,
    // where mouseClick aims when given no point.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(40, header->height() / 2));
    // First the section has to report itself expanded, then one more turn of the loop lets its
    // rows become visible for row().
    settleUntil([this] { return sidebar().templatesSection()->expanded(); });
    QApplication::processEvents();
  }
};

// The entries as a user reads them: dimmed ones in brackets, dividers "—".
QStringList readEntries(const ContextMenuSlots& entries) {
  QStringList texts;
  for (const auto& entry : entries) {
    // A null entry stands for a divider, so it has to be tested before the label is read.
    if (!entry) texts << QStringLiteral("—");
    else texts << (entry->enabled ? entry->label : QLatin1Char('[') + entry->label + QLatin1Char(']'));
  }
  return texts;
}

// Walks one tree through selecting, folding, renaming and hiding the list. Each step starts from
// the state the previous one left, so the order matters.
TEST_F(ProjectSidebarTest, RowsFollowTheTreeSelectAndCollapse) {
  const auto [garden, house] = makeTree();
  // Has to come before openProjects: it decides which canvas the page opens on, and the check that
  // Garden is selected relies on it.
  root->router().seedLastCanvas(garden->id);
  ASSERT_TRUE(openProjects());
  EXPECT_EQ(sidebar().width(), Sidebar::kWidth);
  EXPECT_EQ(titles(), (QStringList{"Garden", "Beds plan", "Soil plan", "House"}));
  // Indented 16 more per level; only a node with children has the expander.
  EXPECT_EQ(row("Garden")->look().leftInset, 16);
  // Soil plan lies two levels below its root: 16 + 2 * 16 = 48.
  EXPECT_EQ(row("Soil plan")->look().leftInset, 48);
  EXPECT_TRUE(button(row("Beds plan"), QStringLiteral("Hide sub-canvases")));
  EXPECT_FALSE(button(row("House"), QStringLiteral("Hide sub-canvases")));
  EXPECT_TRUE(row("Garden")->look().selected);
  // findChild also finds hidden widgets, so null means that with no shared canvas the heading does
  // not exist at all.
  EXPECT_FALSE(sidebar().findChild<QLabel*>(QStringLiteral("sharedTitle")));

  QTest::mouseClick(row("House"), Qt::LeftButton);
  EXPECT_EQ(state().canvasId, house->id);
  EXPECT_TRUE(row("House")->look().selected);

  // Collapsing the inner node, then the root: expanding the root shows the
  // inner one as it was left.
  QTest::mouseClick(button(row("Beds plan"), QStringLiteral("Hide sub-canvases")), Qt::LeftButton);
  // Lets the rebuilt rows show before they are read; Soil plan should be gone while its parent
  // stays.
  QApplication::processEvents();
  EXPECT_EQ(titles(), (QStringList{"Garden", "Beds plan", "House"}));
  // Folding the root takes Beds plan off the screen too, although that row was already folded
  // itself.
  QTest::mouseClick(button(row("Garden"), QStringLiteral("Hide sub-canvases")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(titles(), (QStringList{"Garden", "House"}));
  // The tip names what the next click will do, so finding the button under "Show sub-canvases"
  // also proves that the row is folded.
  QTest::mouseClick(button(row("Garden"), QStringLiteral("Show sub-canvases")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(titles(), (QStringList{"Garden", "Beds plan", "House"}));

  // A model change rebuilds the rows and keeps what was folded.
  app.renameCanvas(house, QStringLiteral("Home"));
  // Soil plan is still missing after the rebuild, which shows that Beds plan stayed folded.
  EXPECT_EQ(titles(), (QStringList{"Garden", "Beds plan", "Home"}));

  QTest::mouseClick(button(&sidebar(), QStringLiteral("Hide projects list")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(sidebar().isVisible());
  // Looked up from the page and not the sidebar, as this button has to be visible exactly when the
  // sidebar is not.
  auto* show = page->findChild<QToolButton*>(QStringLiteral("showProjectsList"));
  ASSERT_TRUE(show->isVisible());
  QTest::mouseClick(show, Qt::LeftButton);
  EXPECT_TRUE(sidebar().isVisible());
  EXPECT_FALSE(show->isVisible());
}

// Calls canvasVerbs directly with hand-made canvases, so the window is never opened. Each case
// names the canvas, the commands on offer and the user's rights, and lists the entries expected in
// order.
TEST_F(ProjectSidebarTest, CanvasVerbsFollowTheRole) {
  const auto own = std::make_shared<Canvas>(Canvas::Args{.id = "own", .name = "Own"});
  const auto sub = std::make_shared<Canvas>(
      Canvas::Args{.id = "sub", .name = "Sub", .parentGoalId = QStringLiteral("g")});
  // The share id is what sets this canvas apart from the other two: with it the menu reads
  // "Sharing…" and gains "Delegation…".
  const auto shared = std::make_shared<Canvas>(
      Canvas::Args{.id = "team", .name = "Team", .sync = {.shareId = QStringLiteral("s")}});
  ProjectListData data;
  // Only "sub" is inactive, so its menu offers "Activate" where the others offer "Deactivate".
  data.isActive = [](const Canvas& c) { return c.id != "sub"; };
  ProjectCommands signedIn;
  const auto nothing = [](const Canvas&) {};
  // Having a share callback is all that separates signedIn from signedOut here; without it
  // "Share…" is left out.
  signedIn.onShare = nothing;
  const ProjectCommands signedOut;
  struct Case {
    const char* name;
    std::shared_ptr<Canvas> canvas;
    const ProjectCommands* commands;
    bool canEdit;
    bool isOwner;
    QStringList entries;
  };
  // The rows differ in few places. A sub-canvas has no color entry. Without edit rights "Rename"
  // and the color entry go and "Delegation…" is dimmed. The last entry is "Delete" for the owner
  // and "Leave" for others.
  const Case cases[] = {
      {"own root, signed out", own, &signedOut, true, true,
       {"Rename", "Project color…", "Deactivate", "Save as template", "Delete"}},
      {"own root", own, &signedIn, true, true,
       {"Rename", "Project color…", "Deactivate", "Save as template", "Share…", "Delete"}},
      {"own sub-canvas", sub, &signedIn, true, true,
       {"Rename", "Activate", "Save as template", "Share…", "Delete"}},
      {"viewer", shared, &signedIn, false, false,
       {"Deactivate", "Save as template", "Sharing…", "[Delegation…]", "Leave"}},
      {"editor", shared, &signedIn, true, false,
       {"Rename", "Project color…", "Deactivate", "Save as template", "Sharing…", "Delegation…",
        "Leave"}},
      {"owner", shared, &signedIn, true, true,
       {"Rename", "Project color…", "Deactivate", "Save as template", "Sharing…", "Delegation…",
        "Delete"}},
  };
  for (const Case& c : cases) {
    // Adds the name of the case to a failure, which would otherwise point at the same line for all
    // six.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readEntries(canvasVerbs(c.canvas, data, *c.commands, c.canEdit, c.isOwner)),
              c.entries);
  }
}

// The same function serves two menus: passing a theme adds icons and a divider, leaving it out
// gives bare text.
TEST_F(ProjectSidebarTest, TemplateVerbsWithAndWithoutIcons) {
  const auto t = std::make_shared<Canvas>(Canvas::Args{.id = "t", .name = "T", .isTemplate = true});
  ProjectCommands commands;
  const Theme theme = plannerTheme(0xFF5B6CF0, Brightness::Light, false);
  const ContextMenuSlots plain = templateVerbs(t, commands);
  EXPECT_EQ(readEntries(plain),
            (QStringList{"New project from template", "Export…", "Rename", "Delete"}));
  // Entries can be read without a null test here, since the list without a theme has no dividers.
  for (const auto& entry : plain) EXPECT_TRUE(entry->icon.isNull());
  // As with sharing, the callback's presence brings the entry: "Publish link…" appears once it is
  // set.
  commands.onPublishTemplate = [](const Canvas&) {};
  const ContextMenuSlots withIcons = templateVerbs(t, commands, &theme);
  EXPECT_EQ(readEntries(withIcons), (QStringList{"New project from template", "Export…",
                                                 "Publish link…", "Rename", "—", "Delete"}));
  for (const auto& entry : withIcons) {
    // The divider before "Delete" is a null entry and has no icon to check.
    if (entry) {
      EXPECT_FALSE(entry->icon.isNull()) << entry->label.toStdString();
    }
  }
}

// Opens the menus through real clicks, unlike the two tests above, and checks that choosing an
// entry changes the app and the row.
TEST_F(ProjectSidebarTest, RowMenusOpenByDotsAndRightClickAndRunTheirActions) {
  const auto garden = app.createCanvas(QStringLiteral("Garden"));
  app.createCanvas(QStringLiteral("Layout"), true);
  root->router().seedLastCanvas(garden->id);
  ASSERT_TRUE(openProjects());

  // Matches the "own root, signed out" case above: Garden is a root without a share, and "Share…"
  // is not offered.
  const QStringList projectMenu{"Rename", "Project color…", "Deactivate", "Save as template",
                                "Delete"};
  QMenu* menu = openRowMenu(row("Garden"));
  EXPECT_EQ(menuRowTexts(menu), projectMenu);
  chooseRow(menu, QStringLiteral("Deactivate"));
  EXPECT_FALSE(app.isProjectActive(garden->id));
  // The row is looked up again, since the change of state may have rebuilt it.
  EXPECT_TRUE(row("Garden")->look().inactive);

  menu = rightClickOn(*root, row("Garden"));
  QStringList activated = projectMenu;
  // Index 2 is the entry that flips; the rest of the menu must stay as it was.
  activated[2] = QStringLiteral("Activate");
  EXPECT_EQ(menuRowTexts(menu), activated);
  chooseRow(menu, QStringLiteral("Activate"));
  EXPECT_TRUE(app.isProjectActive(garden->id));

  // The templates fold out of their header: "⋮" has no icons and no
  // divider, a right click both.
  EXPECT_EQ(sidebar().findChild<QLabel*>(QStringLiteral("templatesTitle"))->text(),
            QStringLiteral("Templates (1)"));
  EXPECT_FALSE(row("Layout"));
  expandTemplates();
  // Fatal on failure, because the next lines work on this row.
  ASSERT_TRUE(row("Layout"));
  menu = openRowMenu(row("Layout"));
  EXPECT_EQ(menuRowTexts(menu),
            (QStringList{"New project from template", "Export…", "Rename", "Delete"}));
  for (QAction* action : menu->actions()) EXPECT_TRUE(action->icon().isNull());
  // The menu has to be gone before the next one opens, or a lookup of the shown menu could still
  // find this one.
  menu->close();
  settleMenus();
  menu = rightClickOn(*root, row("Layout"));
  EXPECT_EQ(menuRowTexts(menu),
            (QStringList{"New project from template", "Export…", "Rename", "—", "Delete"}));
  menu->close();
  settleMenus();

  QTest::mouseClick(row("Layout"), Qt::LeftButton);
  // Layout is the one template, so it is at the front of the template roots. A click on its row
  // opens the template itself, as with a project.
  EXPECT_EQ(state().canvasId, app.templateRoots().front()->id);
  EXPECT_TRUE(row("Layout")->look().selected);
}

TEST_F(ProjectSidebarTest, WithoutTemplatesTheOpenSectionShowsTheHint) {
  app.createCanvas(QStringLiteral("Garden"));
  ASSERT_TRUE(openProjects());
  // With no templates the title carries no count, whereas one template gives "Templates (1)".
  EXPECT_EQ(sidebar().findChild<QLabel*>(QStringLiteral("templatesTitle"))->text(),
            QStringLiteral("Templates"));
  expandTemplates();
  auto* hint = sidebar().findChild<QLabel*>(QStringLiteral("templatesHint"));
  ASSERT_TRUE(hint && hint->isVisible());
  EXPECT_EQ(hint->text(),
            QStringLiteral("Save a project as a template, or import a .lumenproject file."));
}

// Goes from wide to narrow and back to wide, checking that the chosen canvas survives both swaps
// of the layout.
TEST_F(ProjectSidebarTest, BelowSixHundredPixelsTheBarAndItsSheetStandIn) {
  const auto [garden, house] = makeTree();
  app.createCanvas(QStringLiteral("Layout"), true);
  root->router().seedLastCanvas(garden->id);
  ASSERT_TRUE(openProjects());
  // Crossing 600 px replaces the page. resizeWindow stores the new one in page, so page has to be
  // read again from here on.
  resizeWindow(480, 800);
  ASSERT_TRUE(page && page->mobileBar()->isVisible());
  EXPECT_FALSE(page->sidebar()->isVisible());
  EXPECT_EQ(page->mobileBar()->height(), MobileCanvasBar::kHeight);
  EXPECT_EQ(page->mobileBar()->titleButton()->text(), QStringLiteral("Garden"));

  QTest::mouseClick(page->mobileBar()->titleButton(), Qt::LeftButton);
  auto* sheet = shownDialog<ProjectSheet>();
  ASSERT_TRUE(sheet);
  QStringList names;
  // Takes the rows in object order without a visibility filter. The list therefore holds the "New
  // project" row and the template as well as the tree.
  for (ProjectRow* r : sheet->findChildren<ProjectRow*>()) names << r->look().title;
  EXPECT_EQ(names, (QStringList{"Garden", "Beds plan", "Soil plan", "House", "New project",
                                "Layout"}));
  ProjectRow* deep = nullptr;
  for (ProjectRow* r : sheet->findChildren<ProjectRow*>())
    if (r->look().title == QStringLiteral("Soil plan")) deep = r;
  // Soil plan is at the same depth as in the sidebar, where its inset is 48; the sheet uses an
  // inset of its own.
  EXPECT_EQ(deep->look().leftInset, 56);
  EXPECT_EQ(deep->look().leading, Glyph::turnRight);
  EXPECT_TRUE(button(sheet, QStringLiteral("Import template file")));
  EXPECT_TRUE(button(sheet, QStringLiteral("New template")));

  // A row closes the sheet, then opens its canvas.
  ProjectRow* houseRow = nullptr;
  for (ProjectRow* r : sheet->findChildren<ProjectRow*>())
    if (r->look().title == QStringLiteral("House")) houseRow = r;
  QTest::mouseClick(houseRow, Qt::LeftButton);
  // The canvas opens after the sheet has closed, so the test waits for that and then gives the
  // loop another turn before reading the state.
  settleUntil([] { return shownDialog<ProjectSheet>() == nullptr; });
  QApplication::processEvents();
  EXPECT_EQ(state().canvasId, house->id);
  EXPECT_EQ(page->mobileBar()->titleButton()->text(), QStringLiteral("House"));

  // Wider again: the desktop layout with its sidebar.
  resizeWindow(1280, 800);
  EXPECT_EQ(state().canvasId, house->id);
  EXPECT_TRUE(page->sidebar()->isVisible());
  EXPECT_FALSE(page->mobileBar()->isVisible());
}

// Both ways to create a project from the bar must lead to the same prompt, and dismissing it must
// create nothing.
TEST_F(ProjectSidebarTest, WithNoCanvasTheBarReadsNewProjectAndBothButtonsAsk) {
  ASSERT_TRUE(openProjects());
  resizeWindow(480, 800);
  MobileCanvasBar* bar = page->mobileBar();
  EXPECT_EQ(bar->titleButton()->text(), QStringLiteral("New project…"));
  // The cast gives both entries the same pointer type, which a loop over a braced list needs.
  for (QAbstractButton* b : {bar->titleButton(), static_cast<QAbstractButton*>(bar->addButton())}) {
    QTest::mouseClick(b, Qt::LeftButton);
    QDialog* prompt = nullptr;
    // The wait also stores the dialog it finds, so prompt is set as soon as the wait succeeds.
    settleUntil([&] { return (prompt = shownDialog()) != nullptr; });
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New project"));
    // Dismissed, and the loop run, before the second button is tried, so that its prompt is not
    // confused with this one.
    prompt->reject();
    QApplication::processEvents();
  }
  EXPECT_TRUE(app.canvases().empty());
}

// Saves pictures to look at and is skipped unless the environment names a folder. The data gathers
// the looks a row can have: nested, too long to fit, inactive, shared and template.
TEST_F(ProjectSidebarTest, Pictures) {
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "no snapshot folder";
  const auto garden = app.createCanvas(QStringLiteral("Garden"));
  const auto beds = goalAt(garden, -150, 0, QStringLiteral("Build the raised beds"));
  goalAt(garden, 200, 40, QStringLiteral("Sow seeds"));
  const auto bedsCanvas = app.createCanvas(QStringLiteral("Beds plan"), false, beds->id);
  const auto soil = goalAt(bedsCanvas, 0, 0, QStringLiteral("Soil"));
  app.createCanvas(QStringLiteral("A sub-canvas whose name is far too long to fit"), false,
                   soil->id);
  const auto house = app.createCanvas(QStringLiteral("House"));
  app.setProjectActive(house->id, false);
  // Put straight into the store, since a canvas made by createCanvas as used here has no share id.
  app.canvasStore().add(std::make_shared<Canvas>(
      Canvas::Args{.id = "team", .name = "Team offsite", .sync = {.shareId = QStringLiteral("s")}}));
  const auto layout = app.createCanvas(QStringLiteral("Weekly review"), true);
  goalAt(layout, 0, 0, QStringLiteral("Look back"));
  app.createCanvas(QStringLiteral("Trip"), true);
  root->router().seedLastCanvas(garden->id);
  ASSERT_TRUE(openProjects());
  expandTemplates();
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    // setThemeMode is a coroutine; waitFor runs the event loop until it is done, so the pictures
    // below are in the new theme.
    QCoro::waitFor(root->settings().setThemeMode(mode));
    const QString dark = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
    resizeWindow(1280, 800);
    // On the second pass the resize has just built a new page, so state() is read only after it.
    state().canvasId = garden->id;
    state().requestRebuild();
    QApplication::processEvents();
    saveSnapshot(root->grab().toImage(), QStringLiteral("sidebar_1280_") + dark);
    state().canvasId = layout->id;
    state().requestRebuild();
    QApplication::processEvents();
    saveSnapshot(root->grab().toImage(), QStringLiteral("template_1280_") + dark);
    resizeWindow(480, 800);
    QApplication::processEvents();
    saveSnapshot(root->grab().toImage(), QStringLiteral("bar_480_") + dark);
    state().canvasId = garden->id;
    state().requestRebuild();
    QApplication::processEvents();
    QTest::mouseClick(page->mobileBar()->titleButton(), Qt::LeftButton);
    QApplication::processEvents();
    saveSnapshot(root->grab().toImage(), QStringLiteral("sheet_480_") + dark);
    if (auto* sheet = shownDialog<ProjectSheet>()) {
      // The sheet is a dialog with a window of its own, so it is painted into the picture of the
      // root by hand. Its place is the difference of the two positions: a sheet at (140, 300) over
      // a window at (100, 100) is drawn at (40, 200).
      QImage both = root->grab().toImage();
      QPainter p(&both);
      p.drawImage(sheet->geometry().topLeft() - root->geometry().topLeft(),
                  sheet->grab().toImage());
      // The painter has to let go of the image before it is saved.
      p.end();
      // Uses the name of the picture saved above, so the version with the sheet takes its place.
      saveSnapshot(both, QStringLiteral("sheet_480_") + dark);
      // Closed here so that the next theme starts with the plain window.
      sheet->reject();
    }
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace lumenfold::test
