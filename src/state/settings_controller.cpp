/*
 * Holds the user's settings in memory and stores them as text under fixed keys through the app
 * state. Loading reads the keys one after another, replaces missing or unreadable text with a
 * default, limits numbers to their range and signals once at the end. Most setters end in one
 * shared update step that ignores an unchanged value, sets the field, signals and then hands back
 * the write. The start of the day also goes to the app state, which has to know it before
 * listeners hear of the change.
 */
#include "state/settings_controller.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

#include "state/app_state/app_state.h"
#include "state/bins_panel_controller.h"

namespace lumenfold {
namespace {

// These strings are the names in storage. Changing one cuts off the value already saved under it,
// and load falls back to the default.
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kThemeSeed = QStringLiteral("theme_seed");
const QString kWeatherEnabled = QStringLiteral("weather_enabled");
const QString kWeatherUnits = QStringLiteral("weather_units");
const QString kGhostToggle = QStringLiteral("ghost_toggle");
const QString kChainDragMode = QStringLiteral("chain_drag_mode");
const QString kSchedDropBin = QStringLiteral("sched_drop_bin");
const QString kTrueBlack = QStringLiteral("theme_true_black");
const QString kBatchDrag = QStringLiteral("batch_drag");
const QString kMarkdownNotes = QStringLiteral("markdown_notes");
const QString kBatchLinks = QStringLiteral("batch_links");
const QString kJournalShowEmpty = QStringLiteral("journal_show_empty");
const QString kJournalHideNonChapterDays = QStringLiteral("journal_hide_nonchapter_days");
const QString kJournalHideEventlessChapters = QStringLiteral("journal_hide_eventless_chapters");
const QString kJournalHideFutureChapters = QStringLiteral("journal_hide_future_chapters");
const QString kBinsPanelFraction = QStringLiteral("bins_panel_fraction");
const QString kOneFingerScroll = QStringLiteral("one_finger_scroll");
const QString kDayStartHour = QStringLiteral("day_start_hour");
const QString kChainMinGap = QStringLiteral("chain_min_gap");
const QString kDoNowSlotsDesktop = QStringLiteral("do_now_slots_desktop");
const QString kDoNowSlotsMobile = QStringLiteral("do_now_slots_mobile");
const QString kPlannerDays = QStringLiteral("planner_days");

// Gives a setter something to await when there is no change to store.
QCoro::Task<> nothingToWrite() { co_return; }

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Flags that are off unless "1", and flags that are on unless "0".
bool onlyWhenOne(const std::optional<QString>& text) { return text == QStringLiteral("1"); }
// A missing value also differs from "0", so a flag never stored reads as on here and as off in
// onlyWhenOne.
bool unlessZero(const std::optional<QString>& text) { return text != QStringLiteral("0"); }

// Missing, malformed and overflowing text all give nullopt, which keeps them apart from a stored
// 0: " 12 " reads as 12, "12.5" as nothing.
std::optional<qint64> readInteger(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->trimmed().toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

// Clamps in 64 bits before narrowing to int, so "5000000000" ends at the upper limit and does not
// wrap. The fallback is clamped as well.
int readClamped(const std::optional<QString>& text, int fallback, int low, int high) {
  return int(std::clamp<qint64>(readInteger(text).value_or(fallback), low, high));
}

// Dark is the answer for missing and unknown text too.
ThemeMode readThemeMode(const std::optional<QString>& text) {
  if (text == QStringLiteral("system")) return ThemeMode::system;
  if (text == QStringLiteral("light")) return ThemeMode::light;
  return ThemeMode::dark;
}

// The words must stay those readThemeMode knows, or a saved mode comes back as dark.
QString themeModeText(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system:
      return QStringLiteral("system");
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
      break;
  }
  return QStringLiteral("dark");
}

bool isUnits(const QString& text) {
  return text == QStringLiteral("c") || text == QStringLiteral("f");
}

}  // namespace

// The units start from the system locale, so they hold a valid value before load has run.
SettingsController::SettingsController(AppState& appState, QObject* parent)
    : QObject(parent), appState_(appState), weatherUnits_(defaultUnits()) {}

SettingsController::~SettingsController() = default;

QString SettingsController::defaultUnits() { return unitsFor(QLocale::system()); }

// Goes by territory and not by language: es_US gives "f", en_GB gives "c".
QString SettingsController::unitsFor(const QLocale& locale) {
  return locale.territory() == QLocale::UnitedStates ? QStringLiteral("f") : QStringLiteral("c");
}

// The stored choice is optional, so "never chosen" stays distinct and shows as the maximum.
int SettingsController::plannerDays() const {
  return std::clamp(plannerDaysValue_.value_or(kMaxPlannerDays), kMinPlannerDays, kMaxPlannerDays);
}

// Created on first use, by load or by a caller, whichever comes first. The panel is kept in this
// object, so the bare this in its callback lasts as long as the panel does.
BinsPanelController& SettingsController::binsPanel() {
  if (!binsPanel_) {
    binsPanel_ = std::make_unique<BinsPanelController>(
        [this](double fraction) { persistBinsPanel(fraction); });
  }
  return *binsPanel_;
}

void SettingsController::persistBinsPanel(double fraction) {
  // Not awaited: the panel goes on at once.
  appState_.setSetting(kBinsPanelFraction, QString::number(fraction, 'f', 3));
}

// Uses no member of the controller, only the app state. The hour is passed on as minutes, so 4
// becomes 240, and missing text counts as 0.
QCoro::Task<int> SettingsController::loadDayStartHour(AppState& appState) {
  AppState* app = &appState;
  const std::optional<QString> text = co_await app->getSetting(kDayStartHour);
  const int hour = readClamped(text, 0, 0, kMaxDayStartHour);
  app->setDayStartMinutes(hour * 60);
  co_return hour;
}

QCoro::Task<> SettingsController::load() {
  // Turns null if the controller is destroyed while a read is suspended, which is what the checks
  // after the awaits look for.
  const QPointer<SettingsController> self(this);
  AppState& app = appState_;
  std::optional<QString> text;

  text = co_await app.getSetting(kThemeMode);
  if (!self) co_return;
  themeMode_ = readThemeMode(text);

  // Kept as a decimal number, as setSeed writes it: opaque black is "4278190080".
  text = co_await app.getSetting(kThemeSeed);
  if (!self) co_return;
  // The low four bytes, alpha first; anything unreadable is black.
  seed_ = Argb(quint64(readInteger(text).value_or(qint64(0xff000000))) & 0xffffffffu);

  weatherEnabledValue_ = co_await app.getSetting(kWeatherEnabled);
  if (!self) co_return;

  // The flags in their reading order, each with its reading rule.
  struct FlagRead {
    const QString& key;
    bool& field;
    bool onUnlessZero;
  };
  // The last column also settles the default of a flag never stored: true means on, false means
  // off.
  const FlagRead flags[] = {
      {kGhostToggle, ghostToggleEnabled_, false},
      {kChainDragMode, chainDragMode_, false},
      {kSchedDropBin, dropSchedulingAssignsDay_, true},
      {kTrueBlack, trueBlackEnabled_, false},
      {kBatchDrag, batchDragEnabled_, false},
      {kMarkdownNotes, markdownNotesEnabled_, false},
      {kBatchLinks, batchLinksEnabled_, true},
      {kJournalShowEmpty, journalShowEmpty_, true},
      {kJournalHideNonChapterDays, journalHideNonChapterDays_, true},
      {kJournalHideEventlessChapters, journalHideEventlessChapters_, true},
      {kJournalHideFutureChapters, journalHideFutureChapters_, true},
  };
  for (const FlagRead& flag : flags) {
    // The text goes into a local first, because the field is a reference into the controller and
    // may only be written once self is known to be alive.
    text = co_await app.getSetting(flag.key);
    if (!self) co_return;
    flag.field = flag.onUnlessZero ? unlessZero(text) : onlyWhenOne(text);
  }

  text = co_await app.getSetting(kBinsPanelFraction);
  if (!self) co_return;
  bool readable = false;
  // Without text, readable stays false, so the panel gets 0.5 and not the 0.0 given here.
  const double fraction = text ? text->trimmed().toDouble(&readable) : 0.0;
  binsPanel().reset(readable ? fraction : 0.5);

  text = co_await app.getSetting(kOneFingerScroll);
  if (!self) co_return;
  oneFingerScroll_ = unlessZero(text);

  text = co_await app.getSetting(kWeatherUnits);
  if (!self) co_return;
  // Any text other than the two known units gives way to the system's default.
  weatherUnits_ = text && isUnits(*text) ? *text : defaultUnits();

  // Held in a local until self is checked; the app state already has the new start of day by then.
  const int hour = co_await loadDayStartHour(app);
  if (!self) co_return;
  dayStartHour_ = hour;

  text = co_await app.getSetting(kChainMinGap);
  if (!self) co_return;
  // Never stored gives 10, while a stored "-5" is readable and becomes 0.
  chainMinGap_ = readClamped(text, 10, 0, kMaxChainMinGap);

  text = co_await app.getSetting(kDoNowSlotsDesktop);
  if (!self) co_return;
  doNowSlotsDesktop_ = readClamped(text, 5, kMinDoNowSlots, kMaxDoNowSlots);

  text = co_await app.getSetting(kDoNowSlotsMobile);
  if (!self) co_return;
  doNowSlotsMobile_ = readClamped(text, 3, kMinDoNowSlots, kMaxDoNowSlots);

  text = co_await app.getSetting(kPlannerDays);
  if (!self) co_return;
  // No fallback is filled in here: unreadable text leaves the choice unset, and plannerDays()
  // supplies the maximum.
  const std::optional<qint64> days = readInteger(text);
  plannerDaysValue_ =
      days ? std::optional(int(std::clamp<qint64>(*days, kMinPlannerDays, kMaxPlannerDays)))
           : std::nullopt;

  // Sent once, after all fields are in place, so listeners don't see a half-loaded state. A load
  // cut short sends nothing.
  emit changed();
}

// The shared path of the setters. It is no coroutine itself, so the field and the signal change at
// the call, even if the caller never awaits the result. An equal value causes neither signal nor
// write. The field is set before the signal so that listeners read the new value, and it is not
// put back if the write fails.
template <class T>
QCoro::Task<> SettingsController::update(T& field, T value, const QString& key,
                                         const QString& text) {
  if (field == value) return nothingToWrite();
  field = std::move(value);
  emit changed();
  return appState_.setSetting(key, text);
}

QCoro::Task<> SettingsController::updateFlag(bool& field, bool on, const QString& key) {
  return update(field, on, key, flagText(on));
}

QCoro::Task<> SettingsController::setThemeMode(ThemeMode mode) {
  return update(themeMode_, mode, kThemeMode, themeModeText(mode));
}

QCoro::Task<> SettingsController::setSeed(Argb seed) {
  return update(seed_, seed, kThemeSeed, QString::number(seed));
}

// Switching it off for the first time therefore still signals and stores "0".
QCoro::Task<> SettingsController::setWeatherEnabled(bool on) {
  // Compared with the stored text: never stored counts as different.
  return update(weatherEnabledValue_, std::optional(flagText(on)), kWeatherEnabled, flagText(on));
}

QCoro::Task<> SettingsController::setWeatherUnits(const QString& units) {
  // Unknown units are ignored without a signal, so the field and the storage only take the two
  // known ones from here.
  if (!isUnits(units)) return nothingToWrite();
  return update(weatherUnits_, units, kWeatherUnits, units);
}

// This and the flag setters below differ only in field and key. Each pair must match the one load
// reads, or the flag is lost at the next start.
QCoro::Task<> SettingsController::setGhostToggleEnabled(bool on) {
  return updateFlag(ghostToggleEnabled_, on, kGhostToggle);
}
QCoro::Task<> SettingsController::setChainDragMode(bool on) {
  return updateFlag(chainDragMode_, on, kChainDragMode);
}
QCoro::Task<> SettingsController::setDropSchedulingAssignsDay(bool on) {
  return updateFlag(dropSchedulingAssignsDay_, on, kSchedDropBin);
}
QCoro::Task<> SettingsController::setTrueBlackEnabled(bool on) {
  return updateFlag(trueBlackEnabled_, on, kTrueBlack);
}
QCoro::Task<> SettingsController::setBatchDragEnabled(bool on) {
  return updateFlag(batchDragEnabled_, on, kBatchDrag);
}
QCoro::Task<> SettingsController::setMarkdownNotesEnabled(bool on) {
  return updateFlag(markdownNotesEnabled_, on, kMarkdownNotes);
}
QCoro::Task<> SettingsController::setBatchLinksEnabled(bool on) {
  return updateFlag(batchLinksEnabled_, on, kBatchLinks);
}
QCoro::Task<> SettingsController::setJournalShowEmpty(bool on) {
  return updateFlag(journalShowEmpty_, on, kJournalShowEmpty);
}
QCoro::Task<> SettingsController::setJournalHideNonChapterDays(bool on) {
  return updateFlag(journalHideNonChapterDays_, on, kJournalHideNonChapterDays);
}
QCoro::Task<> SettingsController::setJournalHideEventlessChapters(bool on) {
  return updateFlag(journalHideEventlessChapters_, on, kJournalHideEventlessChapters);
}
QCoro::Task<> SettingsController::setJournalHideFutureChapters(bool on) {
  return updateFlag(journalHideFutureChapters_, on, kJournalHideFutureChapters);
}
QCoro::Task<> SettingsController::setOneFingerScroll(bool on) {
  return updateFlag(oneFingerScroll_, on, kOneFingerScroll);
}

QCoro::Task<> SettingsController::setDayStartHour(int hour) {
  const int clamped = std::clamp(hour, 0, kMaxDayStartHour);
  // update makes the same comparison, but too late to keep an unchanged hour from reaching the app
  // state.
  if (clamped == dayStartHour_) return nothingToWrite();
  // The model's logical day moves before anyone is told.
  appState_.setDayStartMinutes(clamped * 60);
  return update(dayStartHour_, clamped, kDayStartHour, QString::number(clamped));
}

QCoro::Task<> SettingsController::setChainMinGap(int minutes) {
  // Clamped before the comparison, so -5 on a gap already at 0 changes nothing, and the field and
  // the stored text agree.
  const int clamped = std::clamp(minutes, 0, kMaxChainMinGap);
  return update(chainMinGap_, clamped, kChainMinGap, QString::number(clamped));
}

QCoro::Task<> SettingsController::setPlannerDays(int count) {
  const int clamped = std::clamp(count, kMinPlannerDays, kMaxPlannerDays);
  // An unset choice differs from any number, so picking the maximum for the first time is stored
  // although plannerDays() returns the same count as before.
  return update(plannerDaysValue_, std::optional(clamped), kPlannerDays, QString::number(clamped));
}

QCoro::Task<> SettingsController::setDoNowSlots(int count, bool mobile) {
  const int clamped = std::clamp(count, kMinDoNowSlots, kMaxDoNowSlots);
  // The field and the key must be picked by the same flag; the two counts share one range but are
  // stored apart.
  int& field = mobile ? doNowSlotsMobile_ : doNowSlotsDesktop_;
  return update(field, clamped, mobile ? kDoNowSlotsMobile : kDoNowSlotsDesktop,
                QString::number(clamped));
}

}  // namespace lumenfold
