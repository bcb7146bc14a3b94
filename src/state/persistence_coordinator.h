#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/core_seams.h"
#include "state/database/database_error.h"
#include "state/database/record_database.h"
#include "state/stores/calendar_store.h"
#include "state/stores/canvas_store.h"
#include "state/stores/chapter_store.h"
#include "state/stores/event_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/task_store.h"
#include "state/stores/template_store.h"
#include "state/stores/user_store.h"
#include "state/stores/weather_store.h"
#include "util/date_time.h"

namespace lumenfold {

// Moves the stores into the local database and back, and answers the
// settings of the whole program. It keeps no copy of any record: the stores'
// `unsaved` flags and `removedIds` say what a save writes.
//
// Saves run one at a time on one chain. While the last load failed, a full
// save writes only what changed and no profile's rows are deleted: the
// stores then hold less than the file, and a rewrite would drop the rest.
class PersistenceCoordinator : public QObject, public SettingsAccess {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kSafetyNetInterval{120};

  using Opener = std::function<QCoro::Task<std::unique_ptr<RecordDatabase>>()>;

  PersistenceCoordinator(UserStore& users, EventStore& events, TaskStore& tasks, TagStore& tags,
                         GoalStore& goals, CanvasStore& canvases, CalendarStore& calendars,
                         WeatherStore& weather, ChapterStore& chapters, TemplateStore& templates,
                         QObject* parent = nullptr);
  ~PersistenceCoordinator() override;

  // How `load` opens the database; AppDatabase::open unless replaced.
  void setOpener(Opener opener) { opener_ = std::move(opener); }
  bool hasDatabase() const { return db_ != nullptr; }
  // Whether the last load (or reload) stopped short of reading everything.
  bool lastLoadFailed() const { return recordsUnread_ || usersUnread_; }
  // Stored rows the last load could not read; they stay in the file.
  const std::vector<SkippedRow>& skippedRows() const { return skippedRecords_; }

  // Opens the database when needed, loads the profiles, picks the current
  // one and loads its records. Never throws: a failure is printed and
  // answered, and whatever was loaded before it stays.
  QCoro::Task<std::optional<DatabaseError>> load();
  // Reloads the nine stores for the current profile; throws on failure,
  // leaving the stores empty rather than holding another profile's records.
  QCoro::Task<> reloadCurrentUser();

  // Writes what changed. A call while a save runs returns at once and makes
  // exactly one more save follow it.
  QCoro::Task<> save();
  // Queues one incremental save and completes once it is written.
  QCoro::Task<> flush();
  // Queues one rewrite of the current profile's rows and waits for it.
  QCoro::Task<> saveFull();
  void startSafetyNet();
  void dispose();

  QCoro::Task<> saveUsers(const UserStore::UserList& users);
  QCoro::Task<> setCurrentUserMeta(const QString& uid);
  // Deletes the rows of a profile that is gone; shared rows stay.
  QCoro::Task<> wipeUser(const QString& uid);
  QCoro::Task<> clearLocalCache();

  QCoro::Task<std::optional<QString>> getSetting(const QString& key) override;
  QCoro::Task<> setSetting(const QString& key, const QString& value) override;
  // Made and stored on first use; "unknown" without a database.
  QCoro::Task<QString> getDeviceId();

  QCoro::Task<bool> getTapOpensMap();
  QCoro::Task<> setTapOpensMap(bool on);
  QCoro::Task<bool> getPersistentEnabled();
  QCoro::Task<bool> getReminderEnabled();
  QCoro::Task<> setReminderEnabled(bool on);
  QCoro::Task<bool> getTaskRemindersEnabled();
  QCoro::Task<> setTaskRemindersEnabled(bool on);
  // Minutes of the day, 0..1439; 540 when unset or unreadable.
  QCoro::Task<int> getTaskReminderMinutes();
  QCoro::Task<> setTaskReminderMinutes(int minutes);
  QCoro::Task<bool> getAccountabilityEnabled();
  QCoro::Task<> setAccountabilityEnabled(bool on);
  QCoro::Task<std::optional<DateTime>> getAccountabilityEnabledAt();
  QCoro::Task<> setAccountabilityEnabledAt(DateTime at);
  QCoro::Task<bool> getMergeDurationOnDrop();
  QCoro::Task<> setMergeDurationOnDrop(bool on);

 private:
  enum class SaveKind { Changes, Full };

  QCoro::Task<> serialized(SaveKind kind);
  QCoro::Task<> saveOnce();
  QCoro::Task<> saveFullOnce();

  // Calls fn(store, list) for the nine stores in table order.
  template <typename F>
  void forEachStore(RecordLists& lists, F&& fn);
  RemovedIds takeRemovedIds();
  void requeueRemovedIds(const RemovedIds& removed);
  void clearStores();
  // Forgets skipped rows that a written record has replaced.
  void forgetReplacedRows(const RecordLists& written);

  // A flag stored as "1" or "0"; `onUnlessZero` reads anything but "0" as on.
  QCoro::Task<bool> readFlag(const QString& key, bool onUnlessZero);
  QCoro::Task<> writeFlag(const QString& key, bool on);

  UserStore& users_;
  EventStore& events_;
  TaskStore& tasks_;
  TagStore& tags_;
  GoalStore& goals_;
  CanvasStore& canvases_;
  CalendarStore& calendars_;
  WeatherStore& weather_;
  ChapterStore& chapters_;
  TemplateStore& templates_;
  std::array<RecordStoreBase*, kRecordTableCount> stores_;

  Opener opener_;
  std::unique_ptr<RecordDatabase> db_;
  bool saving_ = false;
  bool rerun_ = false;
  // Completes when the last queued save has finished.
  QFuture<void> chainTail_;
  bool recordsUnread_ = false;
  bool usersUnread_ = false;
  std::vector<SkippedRow> skippedRecords_;
  std::vector<SkippedRow> skippedUsers_;
  QTimer safetyNet_;
  // Cleared on destruction; a coroutine that resumes after that stops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
