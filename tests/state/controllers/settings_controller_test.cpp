/*
 * Runs SettingsController on an AppState with APPDATA pointing at a temporary folder, checking how
 * stored texts become typed preferences and how setters turn them back into text. A load applies
 * defaults and limits and also moves the app's day start; a setter changes the value, emits
 * changed, then writes. The bins panel stores its settled fractions without emitting the
 * controller's signal. CountingDatabase wraps the real database to show that settings are read in
 * one query at start and answered from memory afterwards.
 */
#include "state/controllers/settings_controller.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "state/app_state/app_state_fixture.h"
#include "state/database_test_support.h"
#include "state/app_state/app_state.h"
#include "state/controllers/bins_panel_controller.h"
#include "state/persistence_coordinator.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

class SettingsControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { complete(app.load()); }

  std::optional<QString> stored(const char* key) {
    return complete(app.getSetting(QString::fromUtf8(key)));
  }
  void store(const char* key, const char* value) {
    complete(app.setSetting(QString::fromUtf8(key), QString::fromUtf8(value)));
  }

  // Declaration order matters: dir_ must exist before its path goes into APPDATA, and both must be
  // in place before app is built. Destruction runs in reverse, so app is gone before the variable
  // and the folder are.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  AppState app;
};

}  // namespace

TEST_F(SettingsControllerTest, AFreshDatabaseGivesTheDefaults) {
  // A day start of 240 is planted first so that the final 0 must come from the load: with no
  // stored hour the controller pushes its default into the app.
  app.setDayStartMinutes(240);
  SettingsController settings(app);
  QSignalSpy notified(&settings, &SettingsController::changed);
  complete(settings.load());

  EXPECT_EQ(notified.count(), 1);
  EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
  EXPECT_EQ(settings.seed(), 0xff000000u);
  EXPECT_TRUE(settings.weatherEnabled());
  EXPECT_FALSE(settings.weatherEnabledValue());
  EXPECT_EQ(settings.weatherUnits(), SettingsController::defaultUnits());
  EXPECT_FALSE(settings.ghostToggleEnabled());
  EXPECT_FALSE(settings.chainDragMode());
  EXPECT_TRUE(settings.dropSchedulingAssignsDay());
  EXPECT_FALSE(settings.trueBlackEnabled());
  EXPECT_FALSE(settings.batchDragEnabled());
  EXPECT_FALSE(settings.markdownNotesEnabled());
  EXPECT_TRUE(settings.batchLinksEnabled());
  EXPECT_TRUE(settings.journalShowEmpty());
  EXPECT_TRUE(settings.journalHideNonChapterDays());
  EXPECT_TRUE(settings.journalHideEventlessChapters());
  EXPECT_TRUE(settings.journalHideFutureChapters());
  EXPECT_EQ(settings.binsPanel().fraction(), 0.5);
  EXPECT_TRUE(settings.oneFingerScroll());
  EXPECT_EQ(settings.dayStartHour(), 0);
  EXPECT_EQ(app.dayStartMinutes(), 0);
  EXPECT_EQ(settings.chainMinGap(), 10);
  EXPECT_EQ(settings.doNowSlotsDesktop(), 5);
  EXPECT_EQ(settings.doNowSlotsMobile(), 3);
  EXPECT_FALSE(settings.plannerDaysValue());
  EXPECT_EQ(settings.plannerDays(), 3);
  EXPECT_FALSE(stored("bins_panel_fraction")) << "loading writes nothing back";
}

TEST_F(SettingsControllerTest, StoredTextsReadByTheirRules) {
  struct Case {
    const char* key;
    const char* text;
    std::function<void(const SettingsController&)> check;
  };
  // A switch leaves its default only for the exact opposite digit: ghost_toggle is off by default,
  // so the text true leaves it off, and weather_enabled is on, so no leaves it on. Numbers are
  // clamped, 15 to 12 for the day start and 40 to 12 for the mobile slots, and text that is not a
  // number gives the default. The seed is stored in decimal: 4284960932 is 0xff6750a4.
  const std::vector<Case> cases = {
      {"theme_mode", "light", [](auto& s) { EXPECT_EQ(s.themeMode(), ThemeMode::light); }},
      {"theme_mode", "Light", [](auto& s) { EXPECT_EQ(s.themeMode(), ThemeMode::dark); }},
      {"theme_mode", "system", [](auto& s) { EXPECT_EQ(s.themeMode(), ThemeMode::system); }},
      {"theme_seed", "4278190080", [](auto& s) { EXPECT_EQ(s.seed(), 0xff000000u); }},
      {"theme_seed", "4284960932", [](auto& s) { EXPECT_EQ(s.seed(), 0xff6750a4u); }},
      {"theme_seed", "purple", [](auto& s) { EXPECT_EQ(s.seed(), 0xff000000u); }},
      {"weather_enabled", "0", [](auto& s) { EXPECT_FALSE(s.weatherEnabled()); }},
      {"weather_enabled", "no", [](auto& s) { EXPECT_TRUE(s.weatherEnabled()); }},
      {"weather_units", "f", [](auto& s) { EXPECT_EQ(s.weatherUnits(), "f"); }},
      {"weather_units", "kelvin",
       [](auto& s) { EXPECT_EQ(s.weatherUnits(), SettingsController::defaultUnits()); }},
      {"ghost_toggle", "true", [](auto& s) { EXPECT_FALSE(s.ghostToggleEnabled()); }},
      {"theme_true_black", "1", [](auto& s) { EXPECT_TRUE(s.trueBlackEnabled()); }},
      {"sched_drop_bin", "0", [](auto& s) { EXPECT_FALSE(s.dropSchedulingAssignsDay()); }},
      {"journal_hide_future_chapters", "false",
       [](auto& s) { EXPECT_TRUE(s.journalHideFutureChapters()); }},
      {"one_finger_scroll", "0", [](auto& s) { EXPECT_FALSE(s.oneFingerScroll()); }},
      {"day_start_hour", "15", [](auto& s) { EXPECT_EQ(s.dayStartHour(), 12); }},
      {"day_start_hour", "-3", [](auto& s) { EXPECT_EQ(s.dayStartHour(), 0); }},
      {"chain_min_gap", "99", [](auto& s) { EXPECT_EQ(s.chainMinGap(), 60); }},
      {"chain_min_gap", "soon", [](auto& s) { EXPECT_EQ(s.chainMinGap(), 10); }},
      {"do_now_slots_desktop", "0", [](auto& s) { EXPECT_EQ(s.doNowSlotsDesktop(), 1); }},
      {"do_now_slots_mobile", "40", [](auto& s) { EXPECT_EQ(s.doNowSlotsMobile(), 12); }},
      {"planner_days", "0",
       [](auto& s) {
         EXPECT_EQ(s.plannerDaysValue(), 1);
         EXPECT_EQ(s.plannerDays(), 1);
       }},
      {"planner_days", "two", [](auto& s) { EXPECT_EQ(s.plannerDays(), 3); }},
      {"bins_panel_fraction", "0.3",
       [](auto& s) {
         // binsPanel() is not const, hence the cast; the object is the non-const local of the loop
         // below, so changing it this way is allowed.
         auto& panel = const_cast<SettingsController&>(s).binsPanel();
         EXPECT_DOUBLE_EQ(panel.fraction(), 0.3);
       }},
      {"bins_panel_fraction", "0.9",
       [](auto& s) { EXPECT_EQ(const_cast<SettingsController&>(s).binsPanel().fraction(), 1); }},
      {"bins_panel_fraction", "half",
       [](auto& s) { EXPECT_EQ(const_cast<SettingsController&>(s).binsPanel().fraction(), 0.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.text);
    store(c.key, c.text);
    SettingsController settings(app);
    complete(settings.load());
    c.check(settings);
    // The rows share one database, so the key is blanked to keep this text out of the next row's
    // load.
    complete(app.setSetting(QString::fromUtf8(c.key), QString()));
  }
}

TEST_F(SettingsControllerTest, LoadingTheDayStartMovesTheLogicalDay) {
  store("day_start_hour", "15");
  SettingsController settings(app);
  complete(settings.load());
  EXPECT_EQ(settings.dayStartHour(), 12);
  EXPECT_EQ(app.dayStartMinutes(), 720);

  store("day_start_hour", "4");
  // Back to 0 so that the 240 can only come from the static loader, which needs just the app and
  // not a controller.
  app.setDayStartMinutes(0);
  EXPECT_EQ(complete(SettingsController::loadDayStartHour(app)), 4);
  EXPECT_EQ(app.dayStartMinutes(), 240);
}

// Setters compare after adjusting their argument: -5 is clamped to 0, the current hour, and kelvin
// is refused, so neither counts as a change. The database starts empty, so a stray write would
// show up as a key that exists. setPlannerDays is absent because its first call writes even when
// the answer stays the same.
TEST_F(SettingsControllerTest, ASetterWithTheCurrentValueNeitherNotifiesNorWrites) {
  SettingsController settings(app);
  complete(settings.load());
  QSignalSpy notified(&settings, &SettingsController::changed);

  complete(settings.setThemeMode(ThemeMode::dark));
  complete(settings.setSeed(0xff000000));
  complete(settings.setWeatherUnits(settings.weatherUnits()));
  complete(settings.setWeatherUnits(QStringLiteral("kelvin")));
  complete(settings.setGhostToggleEnabled(false));
  complete(settings.setChainDragMode(false));
  complete(settings.setDropSchedulingAssignsDay(true));
  complete(settings.setTrueBlackEnabled(false));
  complete(settings.setBatchDragEnabled(false));
  complete(settings.setMarkdownNotesEnabled(false));
  complete(settings.setBatchLinksEnabled(true));
  complete(settings.setJournalShowEmpty(true));
  complete(settings.setJournalHideNonChapterDays(true));
  complete(settings.setJournalHideEventlessChapters(true));
  complete(settings.setJournalHideFutureChapters(true));
  complete(settings.setOneFingerScroll(true));
  complete(settings.setDayStartHour(-5));
  complete(settings.setChainMinGap(10));
  complete(settings.setDoNowSlots(5, false));
  complete(settings.setDoNowSlots(3, true));

  EXPECT_EQ(notified.count(), 0);
  for (const char* key :
       {"theme_mode", "theme_seed", "weather_units", "ghost_toggle", "chain_drag_mode",
        "sched_drop_bin", "theme_true_black", "batch_drag", "markdown_notes", "batch_links",
        "journal_show_empty", "journal_hide_nonchapter_days", "journal_hide_eventless_chapters",
        "journal_hide_future_chapters", "one_finger_scroll", "day_start_hour", "chain_min_gap",
        "do_now_slots_desktop", "do_now_slots_mobile"}) {
    EXPECT_FALSE(stored(key)) << key;
  }
}

TEST_F(SettingsControllerTest, ASetterNotifiesBeforeItsWriteAndStoresTheText) {
  SettingsController settings(app);
  complete(settings.load());
  QSignalSpy notified(&settings, &SettingsController::changed);

  // The task is held rather than completed, to look at the state in between: the coroutine runs as
  // far as its first suspension during the call, and by then the value has changed and the signal
  // has gone out.
  QCoro::Task<> write = settings.setTrueBlackEnabled(true);
  EXPECT_EQ(notified.count(), 1) << "told before the write completes";
  EXPECT_TRUE(settings.trueBlackEnabled());
  complete(std::move(write));
  EXPECT_EQ(stored("theme_true_black"), "1");

  complete(settings.setSeed(0xff6750a4));
  EXPECT_EQ(stored("theme_seed"), "4284960932");
  complete(settings.setThemeMode(ThemeMode::system));
  EXPECT_EQ(stored("theme_mode"), "system");
  complete(settings.setWeatherEnabled(false));
  EXPECT_EQ(stored("weather_enabled"), "0");
  EXPECT_FALSE(settings.weatherEnabled());
  complete(settings.setDayStartHour(15));
  EXPECT_EQ(stored("day_start_hour"), "12");
  EXPECT_EQ(app.dayStartMinutes(), 720);
  EXPECT_EQ(notified.count(), 5);

  // Never stored counts as different, though the answer is the same.
  complete(settings.setPlannerDays(7));
  // 7 is clamped to 3, the same number the default gives.
  EXPECT_EQ(stored("planner_days"), "3");
  EXPECT_EQ(notified.count(), 6);

  complete(settings.setDoNowSlots(0, true));
  EXPECT_EQ(stored("do_now_slots_mobile"), "1");
  EXPECT_EQ(settings.doNowSlotsDesktop(), 5);
  EXPECT_FALSE(stored("do_now_slots_desktop"));

  // Writes land in the order of the calls.
  QCoro::Task<> first = settings.setChainMinGap(20);
  // Started before the first task is completed. 75 is clamped to 60, and finding 60 rather than 20
  // in the end shows that the later call won.
  QCoro::Task<> second = settings.setChainMinGap(75);
  complete(std::move(first));
  complete(std::move(second));
  EXPECT_EQ(stored("chain_min_gap"), "60");
}

TEST_F(SettingsControllerTest, TheBinsPanelStoresEverySettledFraction) {
  store("bins_panel_fraction", "0.3");
  SettingsController settings(app);
  complete(settings.load());
  BinsPanelController& panel = settings.binsPanel();
  EXPECT_EQ(&panel, &settings.binsPanel());
  QSignalSpy notified(&settings, &SettingsController::changed);

  // Drags add up without snapping: 0.3 + 0.3 + 0.3 gives 0.9, while dragFrom keeps the 0.3 held
  // when the drag began. Only release snaps, taking 0.9 to 1, and hands the result on to be stored
  // as text with three decimals.
  panel.dragBy(0.3);
  runQueued();
  EXPECT_EQ(stored("bins_panel_fraction"), "0.3") << "a drag settles nothing";
  EXPECT_EQ(panel.value().dragFrom, 0.3);
  panel.dragBy(0.3);
  EXPECT_EQ(panel.value().dragFrom, 0.3);
  panel.release();
  EXPECT_EQ(panel.fraction(), 1);
  EXPECT_FALSE(panel.value().dragging);
  complete(app.flush());
  EXPECT_EQ(stored("bins_panel_fraction"), "1.000");

  panel.apply(BinsPanelAction::half);
  complete(app.flush());
  EXPECT_EQ(stored("bins_panel_fraction"), "0.500");
  EXPECT_EQ(notified.count(), 0) << "the panel's moves are not preferences' news";
}

TEST(BinsPanel, SnapsAndSettles) {
  // Both ends attract: 0.12 falls to 0 while 0.13 stays, and 0.85 already goes to 1. Finite values
  // outside the range end at the nearer limit, but NaN and infinity give the middle, 0.5.
  for (auto [in, out] : std::vector<std::pair<double, double>>{
           {NAN, 0.5}, {INFINITY, 0.5}, {-1, 0}, {0.12, 0}, {0.13, 0.13}, {0.85, 1}, {2, 1}}) {
    EXPECT_EQ(binsSnap(in), out) << in;
  }
  std::vector<double> settled;
  BinsPanelController panel([&](double f) { settled.push_back(f); });
  // A NaN delta does not even start a drag. From the initial 0.5, -0.45 leaves 0.05 unsnapped;
  // release settles it at 0 and collapse settles 0 once more, giving two reports. reset snaps 0.9
  // to 1 but reports nothing.
  panel.dragBy(NAN);
  EXPECT_FALSE(panel.value().dragging);
  panel.dragBy(-0.45);
  EXPECT_DOUBLE_EQ(panel.fraction(), 0.05);
  panel.release();
  panel.apply(BinsPanelAction::collapse);
  panel.reset(0.9);
  EXPECT_EQ(panel.fraction(), 1);
  EXPECT_EQ(settled, (std::vector<double>{0, 0})) << "settling the same value still reports";
}

TEST(SettingsControllerUnits, FahrenheitOnlyInTheUnitedStates) {
  EXPECT_EQ(SettingsController::unitsFor(QLocale(QLocale::English, QLocale::UnitedStates)), "f");
  EXPECT_EQ(SettingsController::unitsFor(QLocale(QLocale::English, QLocale::UnitedKingdom)), "c");
  EXPECT_EQ(SettingsController::unitsFor(QLocale(QLocale::Spanish, QLocale::Mexico)), "c");
}

TEST(SettingsControllerWithoutDatabase, ReadsDefaultsAndSkipsWrites) {
  // This AppState is never loaded, so no database is open behind it. A setter still changes the
  // value in memory, from 10 to 30, and its write is dropped without an error.
  AppState app;
  SettingsController settings(app);
  complete(settings.load());
  EXPECT_EQ(settings.chainMinGap(), 10);
  complete(settings.setChainMinGap(30));
  EXPECT_EQ(settings.chainMinGap(), 30);
  EXPECT_FALSE(complete(app.getSetting(QStringLiteral("chain_min_gap"))));
}

namespace {

// The real file, counting how settings are read; writes of settings can be
// made to fail.
class CountingDatabase : public ForwardingDatabase {
 public:
  // Shared through a shared_ptr because the database is handed over to whoever calls the opener,
  // while the test still has to read the counters and flip failWrites.
  struct Counts {
    int singleReads = 0;
    int allReads = 0;
    bool failWrites = false;
  };

  CountingDatabase(std::unique_ptr<AppDatabase> real, std::shared_ptr<Counts> counts)
      : ForwardingDatabase(std::move(real)), counts_(std::move(counts)) {}

  static PersistenceCoordinator::Opener opener(std::shared_ptr<Counts> counts) {
    // A coroutine lambda reads its captures from the closure, and counts is needed after the
    // await, so the opener must outlive the task it returns.
    return [counts]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
      std::unique_ptr<AppDatabase> real = co_await AppDatabase::open();
      co_return std::make_unique<CountingDatabase>(std::move(real), counts);
    };
  }

  QCoro::Task<> setMeta(const QString& key, const QString& value) override {
    // This method is not a coroutine, so the exception leaves the call itself instead of
    // travelling in a task, and the real database is not touched.
    if (counts_->failWrites) throw DatabaseError(QStringLiteral("disk full"));
    return real().setMeta(key, value);
  }
  QCoro::Task<std::optional<QString>> getMeta(const QString& key) override {
    ++counts_->singleReads;
    return real().getMeta(key);
  }
  QCoro::Task<std::optional<QHash<QString, QString>>> getAllMeta() override {
    ++counts_->allReads;
    return real().getAllMeta();
  }

 private:
  std::shared_ptr<Counts> counts_;
};

}  // namespace

TEST_F(SettingsControllerTest, StartReadsEverySettingInOneQuery) {
  store("chain_min_gap", "25");
  store("theme_mode", "light");
  store("merge_duration_on_drop", "1");
  const auto counts = std::make_shared<CountingDatabase::Counts>();
  AppState restarted;
  // Must come before load, which opens the database through it.
  restarted.persistence().setOpener(CountingDatabase::opener(counts));
  complete(restarted.load());
  SettingsController settings(restarted);
  complete(settings.load());

  EXPECT_EQ(counts->allReads, 1);
  // The one bulk read serves both the app's own settings and the controller's load, which comes
  // later and adds no query.
  EXPECT_EQ(counts->singleReads, 0);
  EXPECT_EQ(settings.chainMinGap(), 25);
  EXPECT_EQ(settings.themeMode(), ThemeMode::light);
  EXPECT_TRUE(restarted.mergeDurationOnDrop());
  EXPECT_EQ(restarted.users().uid, "default");
}

// singleReads staying 0 to the end shows that the getSetting calls are answered from memory. That
// copy must therefore follow a successful write, keep 30 when writing 40 fails, and be emptied
// with the local cache.
TEST_F(SettingsControllerTest, SettingsReadAfterTheStartFollowWritesFailuresAndClearing) {
  const auto counts = std::make_shared<CountingDatabase::Counts>();
  AppState restarted;
  restarted.persistence().setOpener(CountingDatabase::opener(counts));
  complete(restarted.load());
  const QString key = QStringLiteral("chain_min_gap");

  complete(restarted.setSetting(key, "30"));
  EXPECT_EQ(complete(restarted.getSetting(key)), "30");

  counts->failWrites = true;
  EXPECT_THROW(complete(restarted.setSetting(key, "40")), DatabaseError);
  EXPECT_EQ(complete(restarted.getSetting(key)), "30") << "a failed write is not read back";
  counts->failWrites = false;

  complete(restarted.persistence().clearLocalCache());
  EXPECT_EQ(complete(restarted.getSetting(key)), std::nullopt);
  EXPECT_EQ(counts->singleReads, 0);
}
