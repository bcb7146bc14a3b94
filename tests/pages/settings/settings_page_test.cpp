/*
 * Exercises the settings hub inside a root window: its list of rows, the way into a subpage and
 * back, the width of its column and a switch row bound to a preference. Tests start at openHub,
 * which shows the shell, clicks the rail's settings button and hands back the page on top of the
 * shell's navigator. That call also fills the fixture's navigator, so it has to come before the
 * page stack is read. Navigation is judged by what the navigator holds and by which widgets are
 * visible.
 */
#include "pages/settings/settings_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app/planner_app.h"
#include "pages/settings/preference_sections.h"
#include "pages/shell/root_shell.h"
#include "pages/shell/settings_button.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

class SettingsPageTest : public AgendaHarness {
 protected:
  // Shows and paints the window once, so that later clicks and measurements meet a laid-out shell.
  // A screen of another type comes back as null through the cast.
  RootShell* showShell() {
    auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
    root->show();
    root->paintNow();
    return shell;
  }

  // The hub as the rail's settings button opens it.
  SettingsPage* openHub() {
    RootShell* shell = showShell();
    // Failed lookups end in null, so a test's ASSERT_TRUE on the result stops it before the first
    // dereference.
    if (!shell) return nullptr;
    navigator = shell->navigator();
    auto* button = root->findChild<SettingsButton*>();
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    root->paintNow();
    // The cast checks the click as well: another kind of page on top gives null.
    return qobject_cast<SettingsPage*>(navigator->top());
  }

  // Null until openHub has found the shell; not owned here.
  PageNavigator* navigator = nullptr;
};

TEST_F(SettingsPageTest, TheRailOpensTheHubWithItsRowsInOrder) {
  SettingsPage* hub = openHub();
  ASSERT_TRUE(hub);
  EXPECT_TRUE(hub->isVisible());
  EXPECT_EQ(hub->title(), QStringLiteral("Settings"));
  // Signed out, the rows are these.
  const std::vector<std::pair<QString, QString>> expected = {
      {"Appearance", "Theme and accent"},
      {"Notifications", "Reminders and accountability"},
      {"Scheduling", "Day start, gestures, Do Now"},
      {"Weather", "Forecast on your schedule"},
      {"Reflect", "Journal and notes"},
      {"Calendars", "Import, export, and subscriptions"},
      {"About", "Version, feedback, licenses"},
  };
  // Fatal on a mismatch, because the loop indexes rows() by the expected count and would read past
  // the end of a shorter list.
  ASSERT_EQ(hub->rows().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(hub->rows()[i]->title(), expected[i].first);
    EXPECT_EQ(hub->rows()[i]->subtitle(), expected[i].second);
    EXPECT_TRUE(hub->rows()[i]->isVisible());
  }
  // The loop above proves the order of the list only; this one proves that each row is also laid
  // out below the one before it. Seven rows give six comparisons, starting at 1 because row 0 has
  // none above it.
  for (std::size_t i = 1; i < hub->rows().size(); ++i)
    EXPECT_GT(hub->rows()[i]->y(), hub->rows()[i - 1]->y());
}

TEST_F(SettingsPageTest, ARowOpensItsSubpageAndBackKeysReturn) {
  SettingsPage* hub = openHub();
  ASSERT_TRUE(hub);
  // Back arrow, Escape, Alt+Left: each leaves the subpage for the hub.
  const std::vector<std::function<void(SettingsPageFrame*)>> backs = {
      [](SettingsPageFrame* page) { QTest::mouseClick(page->backButton(), Qt::LeftButton); },
      [](SettingsPageFrame* page) { QTest::keyClick(page, Qt::Key_Escape); },
      [](SettingsPageFrame* page) { QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier); },
  };
  // A task left selected arms the window's Escape; the page takes the key
  // ahead of it.
  AppState& app = root->appState();
  app.selection().replace(SelectionKind::Task, {app.addTask(QStringLiteral("Water plants"))->id});
  root->activateWindow();
  // Activation arrives asynchronously from the window system, and Qt matches shortcuts against the
  // active window, so the keys wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
  for (const auto& back : backs) {
    QTest::mouseClick(hub->row(QStringLiteral("Scheduling")), Qt::LeftButton);
    // Fetched anew in each round, since the way back has taken the previous subpage off the
    // navigator.
    auto* subpage = qobject_cast<SettingsSubpage*>(navigator->top());
    ASSERT_TRUE(subpage);
    EXPECT_EQ(subpage->title(), QStringLiteral("Scheduling"));
    EXPECT_TRUE(qobject_cast<SchedulingSection*>(subpage->body()));
    EXPECT_TRUE(subpage->isVisible());
    EXPECT_FALSE(hub->isVisible());
    back(subpage);
    // Runs what the return left queued, so that the hub's visibility is read once it has settled.
    QApplication::processEvents();
    EXPECT_EQ(navigator->top(), hub);
    EXPECT_TRUE(hub->isVisible());
    // The selection is made once, before the loop, so it must survive all three ways back; a key
    // that got through to the window's Escape would show here.
    EXPECT_TRUE(app.selection().isNotEmpty());
  }
  // Back from the hub shows the shell again.
  QTest::mouseClick(hub->backButton(), Qt::LeftButton);
  EXPECT_EQ(navigator->depth(), 0);
  EXPECT_TRUE(root->findChild<SettingsButton*>()->isVisible());
}

TEST_F(SettingsPageTest, TheColumnStaysNarrowAndCentredAndLongSubtitlesAreCut) {
  SettingsPage* hub = openHub();
  ASSERT_TRUE(hub);
  root->resize(1400, 800);
  root->paintNow();
  QWidget* column = hub->columnHost();
  EXPECT_EQ(column->width(), SettingsPageFrame::kMaxWidth);
  const int left = column->mapTo(hub, QPoint()).x();
  // What remains to the right of the column. In a hub 1000 wide, a column of 601 at x 199 leaves
  // 200, and the difference of 1 passes: the tolerance absorbs the rounding when an odd rest is
  // halved.
  const int right = hub->width() - left - column->width();
  EXPECT_LE(std::abs(left - right), 2);

  // Lives on the stack with the hub as parent. It is destroyed first, at the end of the test, and
  // leaves the hub's child list then, so it is not deleted twice.
  HubRow row(Glyph::infoOutlined, QStringLiteral("About"),
             QStringLiteral("A subtitle much too long to fit on one line of a narrow row, "
                            "so it is cut"),
             {}, hub);
  row.resize(260, HubRow::kHeight);
  // U+2026 is the ellipsis. The wide resize below must bring the whole text back, so the cut has
  // to follow the width and leave subtitle() untouched.
  EXPECT_TRUE(row.shownSubtitle().endsWith(QChar(0x2026))) << row.shownSubtitle().toStdString();
  row.resize(2000, HubRow::kHeight);
  EXPECT_EQ(row.shownSubtitle(), row.subtitle());
}

TEST_F(SettingsPageTest, ASettingSwitchWritesItsPreferenceAndFollowsIt) {
  SettingsPage* hub = openHub();
  ASSERT_TRUE(hub);
  SettingsController& settings = root->settings();
  auto* tile = new SettingSwitch(
      QStringLiteral("Ghosting"), QStringLiteral("sub"),
      [](const SettingsController& s) { return s.ghostToggleEnabled(); },
      [](SettingsController& s, bool on) { return s.setGhostToggleEnabled(on); }, true);
  hub->column()->insertWidget(0, tile);
  root->paintNow();
  EXPECT_TRUE(tile->findChild<ExperimentalChip*>());
  // Reads the starting value instead of assuming a default; the click must then give its opposite.
  const bool before = settings.ghostToggleEnabled();
  EXPECT_EQ(tile->toggle()->isChecked(), before);
  QTest::mouseClick(tile, Qt::LeftButton);
  EXPECT_EQ(settings.ghostToggleEnabled(), !before);
  EXPECT_EQ(tile->toggle()->isChecked(), !before);
  // Nothing awaits this task. QCoro starts a coroutine at the call, so the check below needs the
  // change to be made before the first suspension.
  [[maybe_unused]] QCoro::Task<> run = settings.setGhostToggleEnabled(before);
  EXPECT_EQ(tile->toggle()->isChecked(), before) << "a change made elsewhere shows";
}

TEST_F(SettingsPageTest, Pictures) {
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) GTEST_SKIP() << "pictures only on request";
  SettingsPage* hub = openHub();
  ASSERT_TRUE(hub);
  for (const auto& [mode, name] :
       {std::pair{ThemeMode::light, "light"}, std::pair{ThemeMode::dark, "dark"}}) {
    [[maybe_unused]] QCoro::Task<> run = root->settings().setThemeMode(mode);
    // Two looks at two widths give four pictures, from settings-hub-light-420 to
    // settings-hub-dark-1300.
    for (const QSize size : {QSize(420, 800), QSize(1300, 800)}) {
      root->resize(size);
      root->paintNow();
      saveSnapshot(root->grab().toImage(), QStringLiteral("settings-hub-%1-%2")
                                               .arg(QString::fromUtf8(name))
                                               .arg(size.width()));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
