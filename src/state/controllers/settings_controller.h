#pragma once

#include <qcoro/qcorotask.h>

#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "state/base/setting_keys.h"
#include "util/hct.h"

namespace lumenfold {

class AppState;
class BinsPanelController;

enum class ThemeMode { system, light, dark };

// The user's display and behaviour preferences, loaded once at start from
// the settings table and written back at each change. Every setter compares
// first; only a change sets the field, notifies (`changed`) and then writes,
// the returned task completing when the write is done.
class SettingsController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxDayStartHour = settings::kDayStartHour.high;
  static constexpr int kMaxChainMinGap = settings::kChainMinGap.high;
  static constexpr int kMinDoNowSlots = settings::kDoNowSlotsDesktop.low;
  static constexpr int kMaxDoNowSlots = settings::kDoNowSlotsDesktop.high;
  static constexpr int kMinPlannerDays = settings::kPlannerDays.low;
  static constexpr int kMaxPlannerDays = settings::kPlannerDays.high;

  explicit SettingsController(AppState& appState, QObject* parent = nullptr);
  ~SettingsController() override;

  // The weather units of the platform's locale.
  static QString defaultUnits();
  // "f" in the United States, else "c".
  static QString unitsFor(const QLocale& locale);
  // Reads every preference, then notifies once.
  QCoro::Task<> load();
  // Reads the day-start hour alone and sets the model's day start from it.
  static QCoro::Task<int> loadDayStartHour(AppState& appState);

  AppState& appState() const { return appState_; }
  ThemeMode themeMode() const { return themeMode_; }
  Argb seed() const { return seed_; }
  const std::optional<QString>& weatherEnabledValue() const { return weatherEnabledValue_; }
  // On until switched off.
  bool weatherEnabled() const { return weatherEnabledValue_ != QStringLiteral("0"); }
  const QString& weatherUnits() const { return weatherUnits_; }
  bool ghostToggleEnabled() const { return ghostToggleEnabled_; }
  bool chainDragMode() const { return chainDragMode_; }
  bool dropSchedulingAssignsDay() const { return dropSchedulingAssignsDay_; }
  bool trueBlackEnabled() const { return trueBlackEnabled_; }
  bool batchDragEnabled() const { return batchDragEnabled_; }
  bool markdownNotesEnabled() const { return markdownNotesEnabled_; }
  bool batchLinksEnabled() const { return batchLinksEnabled_; }
  bool journalShowEmpty() const { return journalShowEmpty_; }
  bool journalHideNonChapterDays() const { return journalHideNonChapterDays_; }
  bool journalHideEventlessChapters() const { return journalHideEventlessChapters_; }
  bool journalHideFutureChapters() const { return journalHideFutureChapters_; }
  // Made on first use; its settled fraction is stored.
  BinsPanelController& binsPanel();
  bool oneFingerScroll() const { return oneFingerScroll_; }
  int dayStartHour() const { return dayStartHour_; }
  int chainMinGap() const { return chainMinGap_; }
  int doNowSlotsDesktop() const { return doNowSlotsDesktop_; }
  int doNowSlotsMobile() const { return doNowSlotsMobile_; }
  const std::optional<int>& plannerDaysValue() const { return plannerDaysValue_; }
  // 3 until set.
  int plannerDays() const;

  QCoro::Task<> setThemeMode(ThemeMode mode);
  QCoro::Task<> setSeed(Argb seed);
  QCoro::Task<> setWeatherEnabled(bool on);
  // Takes only "c" and "f".
  QCoro::Task<> setWeatherUnits(const QString& units);
  QCoro::Task<> setGhostToggleEnabled(bool on);
  QCoro::Task<> setChainDragMode(bool on);
  QCoro::Task<> setDropSchedulingAssignsDay(bool on);
  QCoro::Task<> setTrueBlackEnabled(bool on);
  QCoro::Task<> setBatchDragEnabled(bool on);
  QCoro::Task<> setMarkdownNotesEnabled(bool on);
  QCoro::Task<> setBatchLinksEnabled(bool on);
  QCoro::Task<> setJournalShowEmpty(bool on);
  QCoro::Task<> setJournalHideNonChapterDays(bool on);
  QCoro::Task<> setJournalHideEventlessChapters(bool on);
  QCoro::Task<> setJournalHideFutureChapters(bool on);
  QCoro::Task<> setOneFingerScroll(bool on);
  // Also moves the model's logical day start.
  QCoro::Task<> setDayStartHour(int hour);
  QCoro::Task<> setChainMinGap(int minutes);
  QCoro::Task<> setPlannerDays(int count);
  QCoro::Task<> setDoNowSlots(int count, bool mobile);

 signals:
  void changed();

 private:
  // Sets, notifies and writes when the value differs.
  template <class T>
  QCoro::Task<> update(T& field, T value, const QString& key, const QString& text);
  QCoro::Task<> updateFlag(bool& field, bool on, const FlagSetting& flag);
  QCoro::Task<> updateNumber(int& field, int value, const NumberSetting& setting);
  void persistBinsPanel(double fraction);

  AppState& appState_;
  ThemeMode themeMode_ = ThemeMode::dark;
  Argb seed_ = settings::kDefaultThemeSeed;
  std::optional<QString> weatherEnabledValue_;
  QString weatherUnits_;
  bool ghostToggleEnabled_ = settings::kGhostToggle.onByDefault;
  bool chainDragMode_ = settings::kChainDragMode.onByDefault;
  bool dropSchedulingAssignsDay_ = settings::kSchedDropBin.onByDefault;
  bool trueBlackEnabled_ = settings::kTrueBlack.onByDefault;
  bool batchDragEnabled_ = settings::kBatchDrag.onByDefault;
  bool markdownNotesEnabled_ = settings::kMarkdownNotes.onByDefault;
  bool batchLinksEnabled_ = settings::kBatchLinks.onByDefault;
  bool journalShowEmpty_ = settings::kJournalShowEmpty.onByDefault;
  bool journalHideNonChapterDays_ = settings::kJournalHideNonChapterDays.onByDefault;
  bool journalHideEventlessChapters_ = settings::kJournalHideEventlessChapters.onByDefault;
  bool journalHideFutureChapters_ = settings::kJournalHideFutureChapters.onByDefault;
  std::unique_ptr<BinsPanelController> binsPanel_;
  bool oneFingerScroll_ = settings::kOneFingerScroll.onByDefault;
  int dayStartHour_ = settings::kDayStartHour.fallback;
  int chainMinGap_ = settings::kChainMinGap.fallback;
  int doNowSlotsDesktop_ = settings::kDoNowSlotsDesktop.fallback;
  int doNowSlotsMobile_ = settings::kDoNowSlotsMobile.fallback;
  std::optional<int> plannerDaysValue_;
};

}  // namespace lumenfold
