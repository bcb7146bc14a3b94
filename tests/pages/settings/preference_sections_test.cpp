/*
 * Drives the settings pages for appearance, scheduling and reflection through clicks and keys on
 * the production root, and checks what the controls show and what they store. A test walks from
 * the shell through the hub to a page, finds controls by name or text, acts on them, and compares
 * the widget, the settings in memory and the stored value. The model is loaded from an empty
 * folder, so that first readings are defaults. A page must be left through backToShell before
 * another is opened in the same test, since both share one root.
 */
#include "pages/settings/preference_sections.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "pages/settings/settings_kit.h"
#include "pages/settings/settings_page.h"
#include "pages/shell/settings_button.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Opaque accents that have a swatch of their own. They appear again in the tests as lower-case hex
// in object names, such as accentSwatch-ff5b6cf0.
constexpr Argb kBlue = 0xFF5B6CF0;
constexpr Argb kTeal = 0xFF14B8A6;

// A fresh folder for the model's files; a base of its own so that it goes
// only after the root that writes there.
struct FreshAppData {
  // Must stay ahead of appData, whose initialiser reads its path. Destruction runs the other way,
  // so the folder is still there when appData goes.
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
};

// The production root over a model loaded from a fresh folder, so that
// every preference a control changes lands in the settings table.
class PreferenceSectionsTest : private FreshAppData, public AgendaHarness {
 protected:
  // The folder's base is built before the harness, so APPDATA already points at it when the root
  // and the model are made. Loading is waited for here, and a test can change settings at once.
  PreferenceSectionsTest() { QCoro::waitFor(app.load()); }

  SettingsController& settings() { return root->settings(); }

  // The rail's settings button, then the hub's row.
  template <class Section>
  Section* open(const QString& row) {
    if (!qobject_cast<RootShell*>(root->screen())) root->showScreen(ScreenKind::shell);
    root->show();
    root->paintNow();
    auto* button = root->findChild<SettingsButton*>();
    if (!button) {
      // An ASSERT macro returns void and cannot be used in a function with a result, so the
      // failure is recorded and null returned; callers assert on the pointer.
      ADD_FAILURE() << "no settings button";
      return nullptr;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    auto* hub = root->findChild<SettingsPage*>();
    if (!hub || !hub->row(row)) {
      ADD_FAILURE() << "no hub row " << row.toStdString();
      return nullptr;
    }
    QTest::mouseClick(hub->row(row), Qt::LeftButton);
    // The body joins the shown page on the next turn of the event loop.
    QApplication::processEvents();
    root->paintNow();
    // The first section of this type anywhere under the root. A page left over from an earlier
    // open would be found just as well, so close it first.
    return root->findChild<Section*>();
  }

  // Off every page, back on the shell.
  void backToShell() {
    if (PageNavigator* pages = root->findChild<PageNavigator*>()) {
      while (pages->pop()) {
      }
    }
    // Deferred deletes are not carried out by a plain processEvents call, so they are sent by
    // hand; otherwise a closed section could still be found as a child of the root.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::optional<QString> stored(const char* key) {
    return QCoro::waitFor(app.getSetting(QString::fromUtf8(key)));
  }

  // Gives back the toggle, not the row around it, so callers can read its checked state; its
  // parent is used to click the row. Null means no such switch, which one test expects.
  static QAbstractButton* switchNamed(QWidget* section, const QString& title) {
    // The tiles have no meta-object of their own.
    for (QWidget* widget : section->findChildren<QWidget*>())
      if (auto* tile = dynamic_cast<SwitchTile*>(widget); tile && tile->toggle()->accessibleName() == title)
        return tile->toggle();
    return nullptr;
  }
  // Hidden boxes are found as well, since findChildren ignores visibility. The Days in Plan test
  // counts on that.
  static QComboBox* choiceNamed(QWidget* section, const QString& title) {
    for (QComboBox* box : section->findChildren<QComboBox*>())
      if (box->accessibleName() == title) return box;
    return nullptr;
  }
  // The name holds the seed as eight hex digits, padded with zeros: 0xFF5B6CF0 gives
  // accentSwatch-ff5b6cf0. An accent without a swatch gives null.
  static QAbstractButton* swatch(QWidget* section, Argb seed) {
    return section->findChild<QAbstractButton*>(
        QStringLiteral("accentSwatch-%1").arg(seed, 8, 16, QLatin1Char('0')));
  }
  // The theme-mode segments show the colours of the theme in force, the
  // chosen one filled with the accent.
  static void expectSegmentsInTheAppColours(QWidget* section, const QString& when) {
    const QPalette app = QApplication::palette();
    for (QToolButton* b : section->findChild<QWidget*>(QStringLiteral("themeModeChoice"))
                              ->findChildren<QToolButton*>()) {
      EXPECT_EQ(b->palette().color(QPalette::Button),
                app.color(b->isChecked() ? QPalette::Highlight : QPalette::Button))
          << when.toStdString() << " " << b->text().toStdString();
    }
  }

  // Returns the names of all chosen swatches, so that a comparison with a one-entry list fails
  // both when none is chosen and when two are.
  static QStringList chosenSwatches(QWidget* section) {
    QStringList chosen;
    for (QAbstractButton* b : section->findChildren<QAbstractButton*>())
      if (b->objectName().startsWith(QStringLiteral("accentSwatch-")) && b->isChecked())
        chosen << b->objectName();
    return chosen;
  }

  // Opens the drop-down with a click and walks its list to the entry with
  // the keys; a click in the list right after it opens is ignored.
  static void pick(QComboBox* box, const QString& entry) {
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    // Home goes to row 0, so the index is also the number of Down presses: 10 min among the chain
    // gaps is index 2 and takes two. The lookup must succeed first, as -1 means no such entry.
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(list->isVisible());
  }
};

TEST_F(PreferenceSectionsTest, TrueBlackIsOfferedOnlyWithAColouredAccent) {
  auto* section = open<AppearanceSection>(QStringLiteral("Appearance"));
  ASSERT_TRUE(section);
  QAbstractButton* trueBlack = switchNamed(section, QStringLiteral("True black"));
  ASSERT_TRUE(trueBlack);
  EXPECT_FALSE(trueBlack->isVisible());
  EXPECT_EQ(chosenSwatches(section), QStringList{QStringLiteral("accentSwatch-ff000000")});

  QTest::mouseClick(swatch(section, kBlue), Qt::LeftButton);
  EXPECT_EQ(settings().seed(), kBlue);
  EXPECT_EQ(stored("theme_seed"), QString::number(kBlue));
  EXPECT_EQ(chosenSwatches(section), QStringList{QStringLiteral("accentSwatch-ff5b6cf0")});
  EXPECT_TRUE(trueBlack->isVisible());
  QTest::mouseClick(trueBlack, Qt::LeftButton);
  EXPECT_TRUE(settings().trueBlackEnabled());
  EXPECT_EQ(stored("theme_true_black"), QStringLiteral("1"));

  // A second click on the chosen swatch keeps it chosen.
  QTest::mouseClick(swatch(section, kBlue), Qt::LeftButton);
  EXPECT_EQ(chosenSwatches(section), QStringList{QStringLiteral("accentSwatch-ff5b6cf0")});

  // Going back to black hides the True black switch without clearing its preference, in memory or
  // in the table.
  QTest::mouseClick(swatch(section, kOpaqueBlack), Qt::LeftButton);
  EXPECT_EQ(settings().seed(), kOpaqueBlack);
  EXPECT_FALSE(trueBlack->isVisible());
  EXPECT_TRUE(settings().trueBlackEnabled());
  EXPECT_EQ(stored("theme_true_black"), QStringLiteral("1"));
}

TEST_F(PreferenceSectionsTest, SwatchesArePickedWithTheKeyboard) {
  auto* section = open<AppearanceSection>(QStringLiteral("Appearance"));
  ASSERT_TRUE(section);
  // Each seed differs from the one before it, beginning with the default black, so a key that did
  // nothing would leave the wrong seed and fail.
  const std::pair<Qt::Key, Argb> cases[] = {
      {Qt::Key_Space, kTeal}, {Qt::Key_Return, kBlue}, {Qt::Key_Enter, kOpaqueBlack}};
  for (const auto& [key, seed] : cases) {
    QAbstractButton* target = swatch(section, seed);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->focusPolicy(), Qt::StrongFocus);
    target->setFocus();
    QTest::keyClick(target, key);
    EXPECT_EQ(settings().seed(), seed) << key;
    EXPECT_TRUE(target->isChecked()) << key;
  }
}

TEST_F(PreferenceSectionsTest, AnAccentOfNoSwatchShowsNoneChosen) {
  // Set before the page opens, so this tests the first display. The seed is no swatch's colour but
  // is not black either, which is why True black is still offered.
  QCoro::waitFor(settings().setSeed(0xFF123456));
  auto* section = open<AppearanceSection>(QStringLiteral("Appearance"));
  ASSERT_TRUE(section);
  EXPECT_TRUE(chosenSwatches(section).isEmpty());
  EXPECT_TRUE(switchNamed(section, QStringLiteral("True black"))->isVisible());
}

TEST_F(PreferenceSectionsTest, ThemeSegmentsStoreTheModeAndRethemeTheApp) {
  auto* section = open<AppearanceSection>(QStringLiteral("Appearance"));
  ASSERT_TRUE(section);
  const auto segment = [&](const QString& text) -> QToolButton* {
    for (QToolButton* b : section->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  };
  QStringList order;
  for (QToolButton* b : section->findChild<QWidget*>(QStringLiteral("themeModeChoice"))
                            ->findChildren<QToolButton*>())
    order << b->text();
  EXPECT_EQ(order, (QStringList{"System", "Dark", "Light"}));
  EXPECT_TRUE(segment(QStringLiteral("Dark"))->isChecked()) << "the default mode";

  // From the default Dark, the steps go to Light, System, Dark and Light again. No step clicks the
  // segment already chosen, so each must cause a real change.
  const struct {
    const char* label;
    const char* stored;
    ThemeMode mode;
  } cases[] = {{"Light", "light", ThemeMode::light},
               {"System", "system", ThemeMode::system},
               {"Dark", "dark", ThemeMode::dark},
               {"Light", "light", ThemeMode::light}};
  for (const auto& c : cases) {
    QToolButton* chosen = segment(QString::fromUtf8(c.label));
    ASSERT_TRUE(chosen);
    QTest::mouseClick(chosen, Qt::LeftButton);
    EXPECT_EQ(settings().themeMode(), c.mode) << c.label;
    EXPECT_EQ(stored("theme_mode"), QString::fromUtf8(c.stored));
    for (const char* other : {"System", "Dark", "Light"})
      EXPECT_EQ(segment(QString::fromUtf8(other))->isChecked(), qstrcmp(other, c.label) == 0)
          << c.label << " shows " << other;
    // What System resolves to depends on the machine, so the brightness is checked for the two
    // fixed modes alone; the palette match below holds for all three.
    if (c.mode != ThemeMode::system) {
      const Brightness wanted = c.mode == ThemeMode::light ? Brightness::Light : Brightness::Dark;
      EXPECT_EQ(root->targetTheme().colors.brightness, wanted) << c.label;
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              root->targetTheme().palette().color(QPalette::Window))
        << c.label;
    QApplication::processEvents();
    expectSegmentsInTheAppColours(section, QString::fromUtf8(c.label));
  }
}

TEST_F(PreferenceSectionsTest, AChainGapOfNoEntryShowsTenWithoutRewritingIt) {
  QCoro::waitFor(settings().setChainMinGap(25));
  auto* section = open<SchedulingSection>(QStringLiteral("Scheduling"));
  ASSERT_TRUE(section);
  QComboBox* gap = choiceNamed(section, QStringLiteral("Chain drag spacing"));
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->currentText(), QStringLiteral("10 min"));
  QApplication::processEvents();
  EXPECT_EQ(settings().chainMinGap(), 25);
  EXPECT_EQ(stored("chain_min_gap"), QStringLiteral("25"));

  // Closing the list without a choice changes nothing either.
  QTest::mouseClick(gap, Qt::LeftButton);
  ASSERT_TRUE(gap->view()->isVisible());
  // Down moves the highlight off the shown entry, and Escape must drop that move.
  QTest::keyClick(gap->view(), Qt::Key_Down);
  QTest::keyClick(gap->view(), Qt::Key_Escape);
  EXPECT_FALSE(gap->view()->isVisible());
  EXPECT_EQ(stored("chain_min_gap"), QStringLiteral("25"));

  // 10 min is already the shown entry, so the box's index does not change. The choice must be
  // stored all the same, which a handler of currentIndexChanged would miss and one of activated
  // catches.
  pick(gap, QStringLiteral("10 min"));
  EXPECT_EQ(stored("chain_min_gap"), QStringLiteral("10"));
}

TEST_F(PreferenceSectionsTest, DropDownsOfferTheirEntriesAndStoreAChoice) {
  auto* section = open<SchedulingSection>(QStringLiteral("Scheduling"));
  ASSERT_TRUE(section);
  const auto entries = [](QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
  };
  const QStringList counts{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  // Rows run in order on one page: shown is the text before the pick, and the second Day starts at
  // row begins from the 4 AM the first one left. An empty entries list skips the check of the
  // offered texts.
  const struct {
    const char* title;
    QStringList entries;
    const char* shown;
    const char* choice;
    const char* key;
    const char* value;
  } cases[] = {
      {"Day starts at",
       {"Midnight", "1 AM", "2 AM", "3 AM", "4 AM", "5 AM", "6 AM", "7 AM", "8 AM", "9 AM", "10 AM",
        "11 AM", "12 PM"},
       "Midnight", "4 AM", "day_start_hour", "4"},
      {"Day starts at", {}, "4 AM", "12 PM", "day_start_hour", "12"},
      {"Chain drag spacing",
       {"0 min", "5 min", "10 min", "15 min", "20 min", "30 min"},
       "10 min", "30 min", "chain_min_gap", "30"},
      {"Wide layout", counts, "5", "8", "do_now_slots_desktop", "8"},
      {"Narrow layout (phone)", counts, "3", "12", "do_now_slots_mobile", "12"},
  };
  for (const auto& c : cases) {
    QComboBox* box = choiceNamed(section, QString::fromUtf8(c.title));
    ASSERT_TRUE(box) << c.title;
    if (!c.entries.isEmpty()) {
      EXPECT_EQ(entries(box), c.entries) << c.title;
    }
    EXPECT_EQ(box->currentText(), QString::fromUtf8(c.shown)) << c.title;
    pick(box, QString::fromUtf8(c.choice));
    EXPECT_EQ(stored(c.key), QString::fromUtf8(c.value)) << c.title;
    EXPECT_EQ(box->currentText(), QString::fromUtf8(c.choice)) << c.title;
  }
  // The hour is stored as 12, while the model gives the start of day in minutes: 12 * 60 = 720.
  EXPECT_EQ(app.dayStartMinutes(), 12 * 60);
  EXPECT_EQ(settings().doNowSlotsDesktop(), 8);
  EXPECT_EQ(settings().doNowSlotsMobile(), 12);
}

TEST_F(PreferenceSectionsTest, DaysInPlanShowsOnlyInTheNarrowLayout) {
  auto* section = open<SchedulingSection>(QStringLiteral("Scheduling"));
  ASSERT_TRUE(section);
  QComboBox* days = choiceNamed(section, QStringLiteral("Days in Plan"));
  ASSERT_TRUE(days);
  // The box exists in the wide layout too and is merely hidden, so the same pointer stays good
  // through the resizes below.
  EXPECT_FALSE(days->isVisible());
  EXPECT_FALSE(switchNamed(section, QStringLiteral("One-finger scrolling (touch)")))
      << "a desktop build has no touch scrolling";

  root->resize(400, 800);
  root->paintNow();
  EXPECT_TRUE(days->isVisible());
  EXPECT_EQ(days->currentText(), QStringLiteral("3"));
  pick(days, QStringLiteral("2"));
  EXPECT_EQ(stored("planner_days"), QStringLiteral("2"));

  root->resize(1280, 800);
  root->paintNow();
  EXPECT_FALSE(days->isVisible());
}

TEST_F(PreferenceSectionsTest, EachSwitchStoresItsPreference) {
  const struct {
    const char* row;
    const char* title;
    const char* key;
    // The stored text after one click from the default, which also gives the default itself: 0
    // means the switch began on, 1 that it began off.
    const char* afterClick;
  } cases[] = {
      {"Scheduling", "Merge duration on drop", "merge_duration_on_drop", "1"},
      {"Scheduling", "Scheduling plans the day too", "sched_drop_bin", "0"},
      {"Scheduling", "Ghosting", "ghost_toggle", "1"},
      {"Scheduling", "Drag to batch", "batch_drag", "1"},
      {"Scheduling", "Batch link lines", "batch_links", "0"},
      {"Reflect", "Markdown in notes", "markdown_notes", "1"},
      {"Reflect", "Show events without notes", "journal_show_empty", "0"},
      {"Reflect", "Contents: hide days outside chapters", "journal_hide_nonchapter_days", "0"},
      {"Reflect", "Contents: hide empty chapters", "journal_hide_eventless_chapters", "0"},
      {"Reflect", "Contents: hide upcoming chapters", "journal_hide_future_chapters", "0"},
  };
  for (const char* row : {"Scheduling", "Reflect"}) {
    backToShell();
    QWidget* section = qstrcmp(row, "Reflect") == 0
                           ? static_cast<QWidget*>(open<ReflectSection>(QString::fromUtf8(row)))
                           : open<SchedulingSection>(QString::fromUtf8(row));
    ASSERT_TRUE(section) << row;
    for (const auto& c : cases) {
      if (qstrcmp(c.row, row) != 0) continue;
      QAbstractButton* toggle = switchNamed(section, QString::fromUtf8(c.title));
      ASSERT_TRUE(toggle) << c.title;
      const bool wasOn = toggle->isChecked();
      EXPECT_EQ(wasOn, qstrcmp(c.afterClick, "0") == 0) << c.title << " shows its default";
      // Anywhere on the row flips it.
      QTest::mouseClick(toggle->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
      QApplication::processEvents();
      EXPECT_EQ(stored(c.key), QString::fromUtf8(c.afterClick)) << c.title;
      EXPECT_NE(toggle->isChecked(), wasOn) << c.title;
    }
  }
  EXPECT_TRUE(app.mergeDurationOnDrop());
  EXPECT_FALSE(settings().journalHideFutureChapters());
}

TEST_F(PreferenceSectionsTest, ControlsFollowChangesMadeElsewhere) {
  auto* scheduling = open<SchedulingSection>(QStringLiteral("Scheduling"));
  ASSERT_TRUE(scheduling);
  // These setters bypass the page, which is already open; its controls have to take up the new
  // values without being reopened.
  QCoro::waitFor(settings().setDayStartHour(6));
  QCoro::waitFor(settings().setBatchDragEnabled(true));
  QCoro::waitFor(app.setMergeDurationOnDrop(true));
  EXPECT_EQ(choiceNamed(scheduling, QStringLiteral("Day starts at"))->currentText(),
            QStringLiteral("6 AM"));
  EXPECT_TRUE(switchNamed(scheduling, QStringLiteral("Drag to batch"))->isChecked());
  EXPECT_TRUE(switchNamed(scheduling, QStringLiteral("Merge duration on drop"))->isChecked());
  // 40 matches no entry and shows 10 min, as the default did before. The next value, 5, proves
  // that the box still follows.
  QCoro::waitFor(settings().setChainMinGap(40));
  EXPECT_EQ(choiceNamed(scheduling, QStringLiteral("Chain drag spacing"))->currentText(),
            QStringLiteral("10 min"));
  QCoro::waitFor(settings().setChainMinGap(5));
  EXPECT_EQ(choiceNamed(scheduling, QStringLiteral("Chain drag spacing"))->currentText(),
            QStringLiteral("5 min"));

  backToShell();
  auto* appearance = open<AppearanceSection>(QStringLiteral("Appearance"));
  ASSERT_TRUE(appearance);
  QCoro::waitFor(settings().setSeed(kTeal));
  QCoro::waitFor(settings().setThemeMode(ThemeMode::light));
  EXPECT_EQ(chosenSwatches(appearance), QStringList{QStringLiteral("accentSwatch-ff14b8a6")});
  EXPECT_TRUE(switchNamed(appearance, QStringLiteral("True black"))->isVisible());
  for (QToolButton* b : appearance->findChildren<QToolButton*>())
    EXPECT_EQ(b->isChecked(), b->text() == QStringLiteral("Light")) << b->text().toStdString();
}

// Each page in both looks, wide and narrow; the column stays 560 wide and
// centred in the wide window. Saved for a person to look at.
TEST_F(PreferenceSectionsTest, Pictures) {
  for (const char* row : {"Appearance", "Scheduling", "Reflect"}) {
    QWidget* section = nullptr;
    if (qstrcmp(row, "Appearance") == 0) section = open<AppearanceSection>(row);
    if (qstrcmp(row, "Scheduling") == 0) section = open<SchedulingSection>(row);
    if (qstrcmp(row, "Reflect") == 0) section = open<ReflectSection>(row);
    ASSERT_TRUE(section) << row;
    auto* frame = qobject_cast<SettingsPageFrame*>(PageNavigator::maybeOf(section)->top());
    ASSERT_TRUE(frame);
    // The blue accent is taken on the Appearance page alone. With two widths and two modes that
    // makes 8 pictures there and 4 for each other page, 16 in all.
    for (const Argb seed : {kOpaqueBlack, kBlue}) {
      if (seed != kOpaqueBlack && qstrcmp(row, "Appearance") != 0) continue;
      QCoro::waitFor(settings().setSeed(seed));
      for (const int width : {1200, 400}) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
          QCoro::waitFor(settings().setThemeMode(mode));
          // The order matters: mode and size first, then the queued events, then a paint, so
          // colours and geometry are current when checked and grabbed.
          root->resize(width, 800);
          QApplication::processEvents();
          root->paintNow();
          if (qstrcmp(row, "Appearance") == 0)
            expectSegmentsInTheAppColours(section, QStringLiteral("at %1").arg(width));
          // Texts take the theme in force, not the one they were made in.
          const QPalette app = QApplication::palette();
          for (QLabel* label : section->findChildren<QLabel*>()) {
            // Takes the colour the label really draws with, through its own foreground role, and
            // accepts the normal or the muted text colour of the theme.
            const QColor shown = label->palette().color(label->foregroundRole());
            EXPECT_TRUE(shown == app.color(QPalette::WindowText) ||
                        shown == app.color(QPalette::PlaceholderText))
                << label->text().toStdString();
          }
          if (width == 1200) {
            QWidget* column = frame->columnHost();
            EXPECT_EQ(column->width(), SettingsPageFrame::kMaxWidth) << row;
            const QPoint left = column->mapTo(frame, QPoint(0, 0));
            // The gaps on both sides may differ by up to 2 pixels, which allows for rounding. In a
            // frame 1200 wide, the 560 column leaves 320 on each side.
            EXPECT_NEAR(left.x(), frame->width() - (left.x() + column->width()), 2) << row;
          }
          saveSnapshot(root->grab().toImage(),
                       QStringLiteral("settings_%1%2_%3_%4")
                           .arg(QString::fromUtf8(row).toLower())
                           .arg(seed == kOpaqueBlack ? "" : "_blue")
                           .arg(width)
                           .arg(mode == ThemeMode::dark ? "dark" : "light"));
        }
      }
    }
    backToShell();
    // The last picture was 400 wide; the next page is opened from a wide window again.
    root->resize(1280, 800);
  }
}

}  // namespace
}  // namespace lumenfold::test
