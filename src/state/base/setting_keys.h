#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "util/day_minutes.h"

namespace lumenfold {

// Every stored setting of the program, each with its key, its default and
// how its stored text reads. Settings are texts in the database's settings
// table; nothing else names a key.

// A text kept as stored; unset is none.
struct TextSetting {
  const char* key;

  QString name() const { return QString::fromLatin1(key); }
};

// "1" or "0". A flag that is on by default is on unless stored as "0"; one
// that is off by default is on only when stored as "1".
struct FlagSetting {
  const char* key;
  bool onByDefault;

  QString name() const { return QString::fromLatin1(key); }
  bool read(const std::optional<QString>& text) const;
  static QString text(bool on);
};

// A whole number kept within [low, high]; unset or unreadable is `fallback`.
struct NumberSetting {
  const char* key;
  int fallback;
  int low;
  int high;

  QString name() const { return QString::fromLatin1(key); }
  int read(const std::optional<QString>& text) const;
  // Clamped, or none when unset or unreadable.
  std::optional<int> readIfSet(const std::optional<QString>& text) const;
  int clamp(qint64 value) const;
};

// A decimal number; unset or unreadable is `fallback`.
struct FractionSetting {
  const char* key;
  double fallback;

  QString name() const { return QString::fromLatin1(key); }
  double read(const std::optional<QString>& text) const;
};

// The whole number a text holds, if any.
std::optional<qint64> readSettingInteger(const std::optional<QString>& text);

namespace settings {

// Display and behaviour preferences.
inline constexpr TextSetting kThemeMode{"theme_mode"};
// An ARGB colour as a number; opaque black when unset or unreadable.
inline constexpr TextSetting kThemeSeed{"theme_seed"};
inline constexpr quint32 kDefaultThemeSeed = 0xff000000u;
// Kept as stored: never stored differs from "1".
inline constexpr TextSetting kWeatherEnabled{"weather_enabled"};
// "c" or "f"; anything else means the locale's units.
inline constexpr TextSetting kWeatherUnits{"weather_units"};
inline constexpr FlagSetting kGhostToggle{"ghost_toggle", false};
inline constexpr FlagSetting kChainDragMode{"chain_drag_mode", false};
inline constexpr FlagSetting kSchedDropBin{"sched_drop_bin", true};
inline constexpr FlagSetting kTrueBlack{"theme_true_black", false};
inline constexpr FlagSetting kBatchDrag{"batch_drag", false};
inline constexpr FlagSetting kMarkdownNotes{"markdown_notes", false};
inline constexpr FlagSetting kBatchLinks{"batch_links", true};
inline constexpr FlagSetting kJournalShowEmpty{"journal_show_empty", true};
inline constexpr FlagSetting kJournalHideNonChapterDays{"journal_hide_nonchapter_days", true};
inline constexpr FlagSetting kJournalHideEventlessChapters{"journal_hide_eventless_chapters",
                                                           true};
inline constexpr FlagSetting kJournalHideFutureChapters{"journal_hide_future_chapters", true};
inline constexpr FractionSetting kBinsPanelFraction{"bins_panel_fraction", 0.5};
inline constexpr FlagSetting kOneFingerScroll{"one_finger_scroll", true};
inline constexpr NumberSetting kDayStartHour{"day_start_hour", 0, 0, 12};
inline constexpr NumberSetting kChainMinGap{"chain_min_gap", 10, 0, 60};
inline constexpr NumberSetting kDoNowSlotsDesktop{"do_now_slots_desktop", 5, 1, 12};
inline constexpr NumberSetting kDoNowSlotsMobile{"do_now_slots_mobile", 3, 1, 12};
// Unset means the most days.
inline constexpr NumberSetting kPlannerDays{"planner_days", 3, 1, 3};

// Notifications and accountability.
inline constexpr FlagSetting kTapOpensMap{"notif_tap_map", false};
inline constexpr FlagSetting kPersistent{"notif_persistent", true};
inline constexpr FlagSetting kReminders{"notif_reminders", true};
inline constexpr FlagSetting kTaskDue{"notif_task_due", true};
inline constexpr NumberSetting kTaskDueTime{"notif_task_due_time", 540, 0, kLastMinuteOfDay};
inline constexpr FlagSetting kAccountability{"accountability_enabled", false};
// An ISO-8601 date-time.
inline constexpr TextSetting kAccountabilityAt{"accountability_enabled_at"};
inline constexpr FlagSetting kMergeDurationOnDrop{"merge_duration_on_drop", false};

// Profiles, devices and places.
inline constexpr TextSetting kCurrentUser{"current_user"};
inline constexpr TextSetting kDeviceId{"device_id"};
inline constexpr TextSetting kLastCanvasId{"last_canvas_id"};
// A JSON list of project ids.
inline constexpr TextSetting kInactiveProjects{"inactive_projects"};

// Subscription calendars, one entry each: the prefix and the calendar id.
// A feed's fetch state (JSON).
inline constexpr TextSetting kCalendarFetchPrefix{"calfetch:"};
// A provider calendar's credential (JSON); its token is in the keyring.
inline constexpr TextSetting kCalendarCredPrefix{"calcred:"};
// Push delivery: this device registers itself only when switched on; the
// queue as this device last wrote it, per account: the prefix and the uid.
inline constexpr FlagSetting kPushEnabled{"push_enabled", false};
inline constexpr TextSetting kPushQueueMirrorPrefix{"push_queue_mirror:"};

// Which server the planner talks to and the OAuth clients it signs in
// with: the install's configuration, not the user's data, so erasing this
// device's data keeps them (they are named in the sync and calendar keys).
inline constexpr const char* kConfigurationKeys[] = {
    "cloud_backend",
    "cloud_address",
    "google_oauth_client_id",
    "google_oauth_client_secret",
    "google_oauth_auth_endpoint",
    "google_oauth_token_endpoint",
    "google_calendar_api_base",
    "microsoft_oauth_client_id",
    "microsoft_oauth_auth_endpoint",
    "microsoft_oauth_token_endpoint",
    "microsoft_graph_base",
};

}  // namespace settings

}  // namespace lumenfold
