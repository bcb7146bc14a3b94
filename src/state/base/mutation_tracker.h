#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <unordered_set>

#include "models/model_object.h"

namespace lumenfold {

struct SyncEntity;
class UndoService;

// Every change to a synced record passes through here: it is stamped,
// counted, shown to the undo service, routed to the listeners, and a save is
// scheduled once changes have been quiet for a moment.
class MutationTracker : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSaveDelay{600};

  MutationTracker(std::function<void(const TouchList&)> onChange, std::function<void()> onSave,
                  QObject* parent = nullptr);
  ~MutationTracker() override;

  // The service shown every stamped record; none while unset.
  void setUndoService(UndoService* undo) { undo_ = undo; }
  // Whether a store holds this very object. Once it is set, a record it
  // disowns is never stamped: the change would reach no save and no undo
  // entry. Debug builds stop there; release builds warn and go on.
  void setHolderCheck(std::function<bool(const SyncEntity&)> holds) { holds_ = std::move(holds); }

  void touch(const TouchList& records = {});
  void touchDerived(const TouchList& records);
  void beginBatch();
  void endBatch();
  void enqueue(const ModelObjectPtr& record);
  void saveSoon();
  void pokeSync();
  void cancelPendingSave();

  bool batching() const { return batching_; }
  qint64 markEpoch() const { return markEpoch_; }
  bool savePending() const { return saveTimer_.isActive(); }

  // A new random version-4 UUID, 36 lower-case characters.
  static QString newId();

  // Stamps one record; objects that carry no sync fields are left alone.
  void markDirty(ModelObject& object, bool derived = false);
  void markAll(const TouchList& records);
  // Shows the undo service a change that is neither stamped, saved nor
  // reported, so that undo and redo still restore it exactly.
  void observeUnreported(const SyncEntity& record);

 private:
  void collect(const TouchList& records);
  void stamp(SyncEntity& record, bool derived);
  // False, after saying so, for a record no store holds.
  bool held(const SyncEntity& record) const;

  std::function<void(const TouchList&)> onChange_;
  std::function<void()> onSave_;
  std::function<bool(const SyncEntity&)> holds_;
  UndoService* undo_ = nullptr;
  QTimer saveTimer_;
  bool batching_ = false;
  TouchList pending_;
  std::unordered_set<const ModelObject*> pendingSet_;
  qint64 markEpoch_ = 0;
};

}  // namespace lumenfold
