/*
 * Keeps the preferences as typed fields over the text settings held by the app state. load() reads
 * the texts first and fills the fields in one go afterwards; a setter turns its argument into a
 * field value and a text, and update() does the rest. The day-start hour and the bins panel also
 * reach outside this class: the hour is pushed to the app state as minutes, and the panel reports
 * back through a callback. Key, range and default come from the `settings` constants, so reading
 * and writing must name the same constant.
 */
#include "state/controllers/settings_controller.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

#include "state/app_state/app_state.h"
#include "state/controllers/bins_panel_controller.h"

namespace lumenfold {
namespace {

QCoro::Task<> nothingToWrite() { co_return; }

// Nothing stored and an unknown text both give dark, which is also the field's initial value.
ThemeMode readThemeMode(const std::optional<QString>& text) {
  if (text == QStringLiteral("system")) return ThemeMode::system;
  if (text == QStringLiteral("light")) return ThemeMode::light;
  return ThemeMode::dark;
}

// The inverse of readThemeMode(): a mode added to one must be added to the other, or it would be
// stored as "dark" or read back as dark.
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

// The units start from the locale, so weatherUnits() gives "c" or "f" even before load() has run.
SettingsController::SettingsController(AppState& appState, QObject* parent)
    : QObject(parent), appState_(appState), weatherUnits_(defaultUnits()) {}

// Defined here because deleting the held BinsPanelController needs its full type, which the header
// only forward-declares.
SettingsController::~SettingsController() = default;

QString SettingsController::defaultUnits() { return unitsFor(QLocale::system()); }

QString SettingsController::unitsFor(const QLocale& locale) {
  return locale.territory() == QLocale::UnitedStates ? QStringLiteral("f") : QStringLiteral("c");
}

// With nothing set this gives kMaxPlannerDays. The clamp also covers a field value outside the
// range, whatever put it there.
int SettingsController::plannerDays() const {
  return std::clamp(plannerDaysValue_.value_or(kMaxPlannerDays), kMinPlannerDays, kMaxPlannerDays);
}

// The panel has no QObject parent; the unique_ptr alone owns it. Its callback may capture `this`
// because the panel is a member of this controller.
BinsPanelController& SettingsController::binsPanel() {
  if (!binsPanel_) {
    binsPanel_ = std::make_unique<BinsPanelController>(
        [this](double fraction) { persistBinsPanel(fraction); });
  }
  return *binsPanel_;
}

// Three decimals are kept, so 0.5 is stored as "0.500".
void SettingsController::persistBinsPanel(double fraction) {
  // Not awaited: the panel goes on at once.
  appState_.setSetting(settings::kBinsPanelFraction.name(), QString::number(fraction, 'f', 3));
}

// Needs no controller, only an app state that outlives the read. The model takes minutes, so an
// hour of 5 is passed on as 300.
QCoro::Task<int> SettingsController::loadDayStartHour(AppState& appState) {
  AppState* app = &appState;
  const std::optional<QString> text = co_await app->getSetting(settings::kDayStartHour.name());
  const int hour = settings::kDayStartHour.read(text);
  app->setDayStartMinutes(hour * 60);
  co_return hour;
}

// Works in two phases: all reads, which may suspend, go into locals, and only then are the fields
// assigned. A reader running between two reads thus sees the old set of values, not a mixture.
QCoro::Task<> SettingsController::load() {
  // Turns null if the controller is destroyed while a read is suspended. Until it is checked, the
  // code after a read uses only locals and the app state.
  const QPointer<SettingsController> self(this);
  AppState& app = appState_;
  // Answered from what the model read at its load, without a query each.
  const auto text = [&app](const auto& setting) -> QCoro::Task<std::optional<QString>> {
    return app.getSetting(setting.name());
  };

  const std::optional<QString> mode = co_await text(settings::kThemeMode);
  const std::optional<QString> seed = co_await text(settings::kThemeSeed);
  std::optional<QString> weatherEnabled = co_await text(settings::kWeatherEnabled);
  const std::optional<QString> units = co_await text(settings::kWeatherUnits);
  const std::optional<QString> fraction = co_await text(settings::kBinsPanelFraction);
  const std::optional<QString> chainGap = co_await text(settings::kChainMinGap);
  const std::optional<QString> slotsDesktop = co_await text(settings::kDoNowSlotsDesktop);
  const std::optional<QString> slotsMobile = co_await text(settings::kDoNowSlotsMobile);
  const std::optional<QString> plannerDays = co_await text(settings::kPlannerDays);
  // Ties a flag's setting to its field and keeps the text read for it until the second phase.
  // `field` refers into the controller, so it must not be touched before the check of `self`.
  struct FlagRead {
    const FlagSetting& setting;
    bool& field;
    std::optional<QString> text;
  };
  FlagRead flags[] = {
      {settings::kGhostToggle, ghostToggleEnabled_, {}},
      {settings::kChainDragMode, chainDragMode_, {}},
      {settings::kSchedDropBin, dropSchedulingAssignsDay_, {}},
      {settings::kTrueBlack, trueBlackEnabled_, {}},
      {settings::kBatchDrag, batchDragEnabled_, {}},
      {settings::kMarkdownNotes, markdownNotesEnabled_, {}},
      {settings::kBatchLinks, batchLinksEnabled_, {}},
      {settings::kJournalShowEmpty, journalShowEmpty_, {}},
      {settings::kJournalHideNonChapterDays, journalHideNonChapterDays_, {}},
      {settings::kJournalHideEventlessChapters, journalHideEventlessChapters_, {}},
      {settings::kJournalHideFutureChapters, journalHideFutureChapters_, {}},
      {settings::kOneFingerScroll, oneFingerScroll_, {}},
  };
  for (FlagRead& flag : flags) flag.text = co_await text(flag.setting);
  const int hour = co_await loadDayStartHour(app);
  // Nothing below suspends, so one check is enough and the fields change together before the
  // single `changed`.
  if (!self) co_return;

  themeMode_ = readThemeMode(mode);
  // The low four bytes, alpha first.
  seed_ = Argb(quint64(readSettingInteger(seed).value_or(settings::kDefaultThemeSeed)) &
               0xffffffffu);
  // Kept as raw text, so that "never stored" remains distinct from "on" for setWeatherEnabled().
  weatherEnabledValue_ = std::move(weatherEnabled);
  for (const FlagRead& flag : flags) flag.field = flag.setting.read(flag.text);
  // Makes the panel if nobody has asked for it yet. Using reset() keeps the loaded fraction from
  // being written straight back.
  binsPanel().reset(settings::kBinsPanelFraction.read(fraction));
  // A missing or unknown unit falls back to the locale's, without storing that choice.
  weatherUnits_ = units && isUnits(*units) ? *units : defaultUnits();
  dayStartHour_ = hour;
  chainMinGap_ = settings::kChainMinGap.read(chainGap);
  doNowSlotsDesktop_ = settings::kDoNowSlotsDesktop.read(slotsDesktop);
  doNowSlotsMobile_ = settings::kDoNowSlotsMobile.read(slotsMobile);
  // Stays empty when nothing is set; plannerDays() then supplies the default.
  plannerDaysValue_ = settings::kPlannerDays.readIfSet(plannerDays);

  emit changed();
}

// Not a coroutine: the field is set and `changed` emitted before this returns, whether or not the
// caller awaits the task. An equal value neither notifies nor writes.
template <class T>
QCoro::Task<> SettingsController::update(T& field, T value, const QString& key,
                                         const QString& text) {
  if (field == value) return nothingToWrite();
  field = std::move(value);
  // Emitted after the assignment and before the write, so directly connected slots read the new
  // value from the field, while the stored text may still be the old one.
  emit changed();
  return appState_.setSetting(key, text);
}

QCoro::Task<> SettingsController::updateFlag(bool& field, bool on, const FlagSetting& flag) {
  return update(field, on, flag.name(), FlagSetting::text(on));
}

// Clamping comes before the comparison, so a value beyond the limit counts as no change when the
// field already holds that limit.
QCoro::Task<> SettingsController::updateNumber(int& field, int value,
                                               const NumberSetting& setting) {
  const int clamped = setting.clamp(value);
  return update(field, clamped, setting.name(), QString::number(clamped));
}

QCoro::Task<> SettingsController::setThemeMode(ThemeMode mode) {
  return update(themeMode_, mode, settings::kThemeMode.name(), themeModeText(mode));
}

// Stored as a decimal number, which load() parses and cuts to 32 bits.
QCoro::Task<> SettingsController::setSeed(Argb seed) {
  return update(seed_, seed, settings::kThemeSeed.name(), QString::number(seed));
}

// The first setWeatherEnabled(true) therefore still notifies and writes, although weatherEnabled()
// was already true with nothing stored.
QCoro::Task<> SettingsController::setWeatherEnabled(bool on) {
  // Compared with the stored text: never stored counts as different.
  const QString text = FlagSetting::text(on);
  return update(weatherEnabledValue_, std::optional(text), settings::kWeatherEnabled.name(), text);
}

// Other texts are ignored: the task is already complete, with no notification and no write.
QCoro::Task<> SettingsController::setWeatherUnits(const QString& units) {
  if (!isUnits(units)) return nothingToWrite();
  return update(weatherUnits_, units, settings::kWeatherUnits.name(), units);
}

// Each flag setter pairs a field with its setting, and the table in load() holds the same pairs.
// They must agree, or a flag would be saved under one key and read from another.
QCoro::Task<> SettingsController::setGhostToggleEnabled(bool on) {
  return updateFlag(ghostToggleEnabled_, on, settings::kGhostToggle);
}
QCoro::Task<> SettingsController::setChainDragMode(bool on) {
  return updateFlag(chainDragMode_, on, settings::kChainDragMode);
}
QCoro::Task<> SettingsController::setDropSchedulingAssignsDay(bool on) {
  return updateFlag(dropSchedulingAssignsDay_, on, settings::kSchedDropBin);
}
QCoro::Task<> SettingsController::setTrueBlackEnabled(bool on) {
  return updateFlag(trueBlackEnabled_, on, settings::kTrueBlack);
}
QCoro::Task<> SettingsController::setBatchDragEnabled(bool on) {
  return updateFlag(batchDragEnabled_, on, settings::kBatchDrag);
}
QCoro::Task<> SettingsController::setMarkdownNotesEnabled(bool on) {
  return updateFlag(markdownNotesEnabled_, on, settings::kMarkdownNotes);
}
QCoro::Task<> SettingsController::setBatchLinksEnabled(bool on) {
  return updateFlag(batchLinksEnabled_, on, settings::kBatchLinks);
}
QCoro::Task<> SettingsController::setJournalShowEmpty(bool on) {
  return updateFlag(journalShowEmpty_, on, settings::kJournalShowEmpty);
}
QCoro::Task<> SettingsController::setJournalHideNonChapterDays(bool on) {
  return updateFlag(journalHideNonChapterDays_, on, settings::kJournalHideNonChapterDays);
}
QCoro::Task<> SettingsController::setJournalHideEventlessChapters(bool on) {
  return updateFlag(journalHideEventlessChapters_, on, settings::kJournalHideEventlessChapters);
}
QCoro::Task<> SettingsController::setJournalHideFutureChapters(bool on) {
  return updateFlag(journalHideFutureChapters_, on, settings::kJournalHideFutureChapters);
}
QCoro::Task<> SettingsController::setOneFingerScroll(bool on) {
  return updateFlag(oneFingerScroll_, on, settings::kOneFingerScroll);
}

// Compares here as well as in update(), because the model must not be touched when the hour stays
// the same.
QCoro::Task<> SettingsController::setDayStartHour(int hour) {
  const int clamped = settings::kDayStartHour.clamp(hour);
  if (clamped == dayStartHour_) return nothingToWrite();
  // The model's logical day moves before anyone is told.
  appState_.setDayStartMinutes(clamped * 60);
  // The field must still hold the old hour at this point; assigned earlier, it would compare equal
  // in update() and nothing would be announced or stored.
  return updateNumber(dayStartHour_, clamped, settings::kDayStartHour);
}

QCoro::Task<> SettingsController::setChainMinGap(int minutes) {
  return updateNumber(chainMinGap_, minutes, settings::kChainMinGap);
}

// Clamps by itself because the field is optional. Empty differs from every number, so the first
// call writes even if the count equals the default plannerDays() was giving.
QCoro::Task<> SettingsController::setPlannerDays(int count) {
  const int clamped = settings::kPlannerDays.clamp(count);
  return update(plannerDaysValue_, std::optional(clamped), settings::kPlannerDays.name(),
                QString::number(clamped));
}

// Each variant clamps to its own setting's range; the header's kMinDoNowSlots and kMaxDoNowSlots
// are the desktop ones.
QCoro::Task<> SettingsController::setDoNowSlots(int count, bool mobile) {
  return mobile ? updateNumber(doNowSlotsMobile_, count, settings::kDoNowSlotsMobile)
                : updateNumber(doNowSlotsDesktop_, count, settings::kDoNowSlotsDesktop);
}

}  // namespace lumenfold
