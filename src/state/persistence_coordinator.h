#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/core.h"
#include "state/base/core_seams.h"
#include "state/database/database_error.h"
#include "state/database/record_database.h"
#include "state/base/setting_keys.h"
#include "util/date_time.h"

namespace lumenfold {

// Moves the stores into the local database and back, and answers the
// settings of the whole program. It keeps no copy of any record: the stores'
// `unsaved` flags and `removedIds` say what a save writes.
//
// Saves run one at a time on one chain, and so do reloads and the calls that
// delete rows, so that no save is built from stores about to be replaced or
// from rows just deleted. A full save rewrites a profile's rows only when
// the stores hold exactly what was loaded for the current profile; else it
// writes only what changed (after a failed load the stores hold less than
// the file, and while a switch of profile is under way they still hold the
// previous profile's records).
class PersistenceCoordinator : public QObject, public SettingsAccess {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kSafetyNetInterval{120};

  using Opener = std::function<QCoro::Task<std::unique_ptr<RecordDatabase>>()>;

  // Saves and loads the core's stores and profiles.
  explicit PersistenceCoordinator(Core& core, QObject* parent = nullptr);
  ~PersistenceCoordinator() override;

  // How `load` opens the database; AppDatabase::open unless replaced.
  void setOpener(Opener opener) { opener_ = std::move(opener); }
  // Starts opening the database file now, reading the starting profile
  // ahead, for a start that has other work to do meanwhile; give it to
  // setOpener. Opens afresh when called a second time.
  static Opener openingAhead();
  bool hasDatabase() const { return db_ != nullptr; }
  // Whether the last load (or reload) stopped short of reading everything.
  bool lastLoadFailed() const { return recordsUnread_ || usersUnread_; }
  // Stored rows the last load could not read; they stay in the file.
  const std::vector<SkippedRow>& skippedRows() const { return skippedRecords_; }

  // Opens the database when needed, loads the profiles, picks the current
  // one and loads its records. Never throws: a failure is printed and
  // answered, and whatever was loaded before it stays.
  QCoro::Task<std::optional<DatabaseError>> load();
  // Reloads the nine stores for the current profile. What the stores hold
  // unsaved is written first, under the profile it was loaded for; when that
  // write fails, it throws and changes nothing. When the read fails, it
  // throws and leaves the stores empty rather than holding another
  // profile's records.
  QCoro::Task<> reloadCurrentUser();

  // Writes what changed. A call while a save runs returns at once and makes
  // exactly one more save follow it. A failure is printed, not passed on.
  QCoro::Task<> save();
  // Queues one incremental save and completes once it is written; throws
  // when the write failed.
  QCoro::Task<> flush();
  // Queues one rewrite of the current profile's rows and waits for it.
  QCoro::Task<> saveFull();
  void startSafetyNet();
  void dispose();
  // From now on no save writes records or profiles, as without a database:
  // after a start whose load failed, the stores must not replace the file.
  void holdWrites() { writesHeld_ = true; }
  bool writesHeld() const { return writesHeld_; }

  QCoro::Task<> saveUsers(const UserStore::UserList& users);
  QCoro::Task<> setCurrentUserMeta(const QString& uid);
  // Deletes the rows of a profile that is gone; shared rows stay. When the
  // stores hold that profile, nothing of them is written any more until the
  // next reload.
  QCoro::Task<> wipeUser(const QString& uid);
  QCoro::Task<> clearLocalCache();
  // The stores now hold `uid`'s records without a reload: after local data
  // was linked to an account (its records restamped) or after the emptied
  // stores were handed back to the default profile at sign-out. Full saves
  // and removals then follow that profile.
  void adoptStores(const QString& uid);

  QCoro::Task<std::optional<QString>> getSetting(const QString& key) override;
  QCoro::Task<> setSetting(const QString& key, const QString& value) override;
  QCoro::Task<> removeSettingsWithPrefixes(const QStringList& prefixes);
  // Made and stored on first use, also when first asked twice at once;
  // "unknown" without a database.
  QCoro::Task<QString> getDeviceId();

  QCoro::Task<bool> getTapOpensMap();
  QCoro::Task<> setTapOpensMap(bool on);
  QCoro::Task<bool> getPersistentEnabled();
  QCoro::Task<bool> getReminderEnabled();
  QCoro::Task<> setReminderEnabled(bool on);
  QCoro::Task<bool> getTaskRemindersEnabled();
  QCoro::Task<> setTaskRemindersEnabled(bool on);
  // A minute of the day; 540 (9:00) when unset or unreadable.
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

  // A place in a chain of operations: the operation may start once
  // `previous` has finished, and the next one once this is destroyed.
  struct ChainTurn {
    explicit ChainTurn(QFuture<void>& tail);
    ChainTurn(const ChainTurn&) = delete;
    ChainTurn& operator=(const ChainTurn&) = delete;
    ~ChainTurn();
    QFuture<void> previous;
    std::shared_ptr<QPromise<void>> done;
  };
  // Waits until the turn's predecessors have finished.
  static QCoro::Task<> waitFor(const ChainTurn& turn);

  // Queues one save. A failure is printed, and with `passOn` also thrown.
  QCoro::Task<> serialized(SaveKind kind, bool passOn);
  // One save; a failure restores the flags and removed ids and is thrown.
  QCoro::Task<> writeChanges();
  QCoro::Task<> writeAll();
  // Whether a full save may replace the current profile's rows.
  bool canRewrite() const;
  bool hasPendingChanges() const;

  // Calls fn(store, list) for the nine stores in store order.
  template <typename Lists, typename F>
  void forEachStore(Lists& lists, F&& fn);
  RemovedIds takeRemovedIds();
  void requeueRemovedIds(const RemovedIds& removed);
  void settleWrite(const std::exception_ptr& failure, RecordLists& records,
                   const RemovedIds& removed);
  void clearStores();
  // Forgets skipped rows that a written record has replaced.
  void forgetReplacedRows(const RecordLists& written);

  QCoro::Task<bool> readFlag(const FlagSetting& flag);
  QCoro::Task<> writeFlag(const FlagSetting& flag, bool on);

  Core& core_;
  UserStore& users_;

  Opener opener_;
  std::unique_ptr<RecordDatabase> db_;
  bool saving_ = false;
  bool rerun_ = false;
  // Completes when the last queued save, reload or deletion has finished.
  QFuture<void> chainTail_;
  // Completes when the last asked-for device id is known.
  QFuture<void> deviceIdTail_;
  // The profile whose rows the stores were last filled with; none before a
  // load and after the local data was cleared.
  std::optional<QString> loadedUid_;
  // The rows of the profile the stores hold were deleted: nothing of the
  // stores may be written back until they are reloaded.
  bool storesWiped_ = false;
  bool writesHeld_ = false;
  bool recordsUnread_ = false;
  bool usersUnread_ = false;
  std::vector<SkippedRow> skippedRecords_;
  std::vector<SkippedRow> skippedUsers_;
  // Every stored setting, read in one query by the load and written through
  // since; none while the database answers them one by one.
  std::optional<QHash<QString, QString>> settings_;
  QTimer safetyNet_;
  // Cleared on destruction; a coroutine that resumes after that stops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
