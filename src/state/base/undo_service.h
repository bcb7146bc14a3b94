#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "models/sync_entity.h"
#include "util/json.h"

namespace lumenfold {

class MutationTracker;
class RecordStoreBase;

// A record's JSON form, frozen: never changed once made, so entries and
// shadow copies can share it.
using Snapshot = std::shared_ptr<const Json>;
// A frozen copy of a record itself: much cheaper to take than its JSON form,
// which is made only for the few records a transaction changes.
using FrozenRecord = std::shared_ptr<const SyncEntity>;

struct UndoOp {
  QString table;
  QString id;
  Snapshot before;  // none: the record did not exist
  Snapshot after;   // none: the record is gone from its store
  bool hardRemoved = false;
  std::optional<QString> beforeShareId;
  std::optional<QString> afterShareId;
};

struct UndoEntry {
  qint64 token = 0;
  QString label;
  std::vector<UndoOp> ops;
};

using CanEditShare = std::function<bool(const std::optional<QString>& shareId)>;

// Records labelled transactions by comparing snapshots: every record's last
// known state is kept as a shadow copy, taken as the before-image on its
// first touch in a transaction, and compared with its form at commit.
class UndoService : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxEntries = 100;

  // `stores` in store order. The tracker and the stores see this service
  // only once they are told of it (setUndoService).
  UndoService(CanEditShare canEditShare, MutationTracker& tracker,
              std::vector<RecordStoreBase*> stores, QObject* parent = nullptr);

  // Runs fn as one undoable step named by the outermost label.
  template <typename F>
  auto transact(const QString& label, F&& fn) -> decltype(fn());
  template <typename F>
  auto transact(F&& fn) -> decltype(fn()) {
    return transact(QString(), std::forward<F>(fn));
  }
  // Runs fn with recording off.
  template <typename F>
  auto suppress(F&& fn) -> decltype(fn());

  std::optional<QString> undo();
  std::optional<QString> redo();
  bool undoIfTop(qint64 token);
  void enable();
  void clearHistory();
  void storeReplaced();

  void observe(const SyncEntity& record, bool hardRemoved = false);
  void recordPut(const SyncEntity& record);
  void recordHardRemoved(const SyncEntity& record) { observe(record, true); }

  bool isEnabled() const { return enabled_; }
  // False while recording is suppressed or an undo or redo is applied.
  bool isRecordingUserChanges() const { return suppressDepth_ == 0 && !applying_; }
  bool canUndo() const { return enabled_ && !undoStack_.empty(); }
  bool canRedo() const { return enabled_ && !redoStack_.empty(); }
  std::optional<QString> undoLabel() const;
  std::optional<QString> redoLabel() const;
  std::optional<qint64> lastToken() const;
  const std::optional<QString>& lastMessage() const { return lastMessage_; }
  const std::deque<UndoEntry>& undoStack() const { return undoStack_; }
  const std::deque<UndoEntry>& redoStack() const { return redoStack_; }

  static Snapshot snapshot(const SyncEntity& record);
  // Equal but for the stamps "updatedAt" and "serverSeq".
  static bool sameContent(const Snapshot& a, const Snapshot& b);
  static bool deepEquals(const Json& a, const Json& b);

 signals:
  void changed();

 private:
  struct PendingOp {
    FrozenRecord before;
    bool hardRemoved = false;
  };
  using Key = std::pair<QString, QString>;  // table, id

  void begin(const QString& label);
  void end();
  void commit();
  std::optional<QString> apply(std::deque<UndoEntry>& from, std::deque<UndoEntry>& to, bool isUndo);
  void reseed();
  RecordStoreBase* storeFor(const QString& table) const;
  FrozenRecord freeze(const QString& table, const SyncEntity& record) const;

  CanEditShare canEditShare_;
  MutationTracker& tracker_;
  std::vector<RecordStoreBase*> stores_;
  QHash<QString, QHash<QString, FrozenRecord>> shadows_;
  std::deque<UndoEntry> undoStack_;
  std::deque<UndoEntry> redoStack_;
  bool enabled_ = false;
  bool applying_ = false;
  int depth_ = 0;
  std::optional<QString> pendingLabel_;
  QHash<Key, PendingOp> pendingOps_;
  std::vector<Key> pendingOrder_;
  int suppressDepth_ = 0;
  bool reseedScheduled_ = false;
  qint64 nextToken_ = 0;
  std::optional<QString> lastMessage_;
};

template <typename F>
auto UndoService::transact(const QString& label, F&& fn) -> decltype(fn()) {
  static_assert(!std::is_reference_v<decltype(fn())>,
                "a transaction answers a value; a reference could outlive what it names");
  if (!enabled_ || suppressDepth_ > 0 || applying_) return fn();
  begin(label);
  // Whatever fn changed before throwing still becomes an entry.
  if constexpr (std::is_void_v<decltype(fn())>) {
    try {
      fn();
    } catch (...) {
      end();
      throw;
    }
    end();
  } else {
    auto result = [&]() -> decltype(fn()) {
      try {
        return fn();
      } catch (...) {
        end();
        throw;
      }
    }();
    end();
    return result;
  }
}

template <typename F>
auto UndoService::suppress(F&& fn) -> decltype(fn()) {
  ++suppressDepth_;
  struct Restore {
    int& depth;
    ~Restore() { --depth; }
  } restore{suppressDepth_};
  return fn();
}

}  // namespace lumenfold
