/*
 * Stamps changed records and gathers bursts of changes into one delayed save. Outside a batch, a
 * touch stamps the records, calls the change callback and restarts the save timer, in that order,
 * so listeners see records already stamped. Inside a batch, touched records are only queued, and
 * endBatch stamps and reports them together. Batches do not nest: a second beginBatch does
 * nothing, and the first endBatch closes the batch.
 */
#include "state/base/mutation_tracker.h"

#include <QDebug>

#include "models/sync_entity.h"
#include "state/base/undo_service.h"
#include "util/random_id.h"

namespace lumenfold {

MutationTracker::MutationTracker(std::function<void(const TouchList&)> onChange,
                                 std::function<void()> onSave, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)), onSave_(std::move(onSave)) {
  // A named child, so that tests can find and fire it.
  saveTimer_.setParent(this);
  saveTimer_.setObjectName(QStringLiteral("saveTimer"));
  saveTimer_.setSingleShot(true);
  // A coarse timer may fire up to 5% early; a save never comes before the delay.
  saveTimer_.setTimerType(Qt::PreciseTimer);
  saveTimer_.setInterval(kSaveDelay);
  connect(&saveTimer_, &QTimer::timeout, this, [this] {
    if (onSave_) onSave_();
  });
}

MutationTracker::~MutationTracker() { saveTimer_.stop(); }

bool MutationTracker::held(const SyncEntity& record) const {
  if (!holds_ || holds_(record)) return true;
  const QString message =
      QStringLiteral(
          "Refused to stamp %1 \"%2\": no store holds this object, so its change "
          "would be neither saved nor undoable")
          .arg(tableName(record.recordKind()), record.recordId());
#ifdef QT_NO_DEBUG
  qWarning().noquote() << message;
#else
  qFatal("%s", qPrintable(message));
#endif
  return false;
}

void MutationTracker::markDirty(ModelObject& object, bool derived) {
  auto* record = dynamic_cast<SyncEntity*>(&object);
  if (record && held(*record)) stamp(*record, derived);
}

void MutationTracker::stamp(SyncEntity& record, bool derived) {
  // A derived change keeps its old updatedAt but is still marked dirty, unsaved and counted as an
  // edit.
  if (!derived) record.updatedAt = Clock::now().toLocal();
  record.dirty = true;
  record.setUnsaved(true);
  // Sync compares this count with the one taken when a push was prepared, so each stamp has to
  // raise it.
  ++record.editCount;
  ++markEpoch_;
  if (undo_) undo_->observe(record);
}

void MutationTracker::observeUnreported(const SyncEntity& record) {
  if (undo_) undo_->observe(record);
}

void MutationTracker::markAll(const TouchList& records) {
  for (const auto& r : records) {
    if (r) markDirty(*r);
  }
}

// Checked now: a record dropped from its store before the batch ends was
// held when the caller changed it.
void MutationTracker::collect(const TouchList& records) {
  for (const auto& r : records) {
    const auto* record = dynamic_cast<const SyncEntity*>(r.get());
    // Objects without sync fields skip the holder check; they are never stamped but still reach
    // the listeners.
    if (!record || held(*record)) enqueue(r);
  }
}

void MutationTracker::touch(const TouchList& records) {
  if (batching_) {
    collect(records);
    return;
  }
  markAll(records);
  if (onChange_) onChange_(records);
  saveSoon();
}

void MutationTracker::touchDerived(const TouchList& records) {
  if (batching_) {
    collect(records);
    return;
  }
  for (const auto& r : records) {
    if (r) markDirty(*r, true);
  }
  if (onChange_) onChange_(records);
  saveSoon();
}

void MutationTracker::beginBatch() {
  if (batching_) return;
  batching_ = true;
  // Keeps a save scheduled earlier from firing in the middle of the batch.
  cancelPendingSave();
}

void MutationTracker::endBatch() {
  if (!batching_) return;
  batching_ = false;
  // Emptied before anything is stamped or reported, so a listener that touches records cannot
  // alter the list being walked.
  const TouchList records = std::exchange(pending_, {});
  pendingSet_.clear();
  if (!records.empty()) {
    // Silently past records dropped from their stores since they came.
    for (const auto& r : records) {
      auto* record = dynamic_cast<SyncEntity*>(r.get());
      if (record && (!holds_ || holds_(*record))) stamp(*record, false);
    }
    saveSoon();
  }
  // Called for an empty batch as well, and the list still names the records passed over above.
  if (onChange_) onChange_(records);
}

void MutationTracker::enqueue(const ModelObjectPtr& record) {
  // The set spots repeats by address while the list keeps the order of first touch: A, B, A is
  // reported as A, B.
  if (record && pendingSet_.insert(record.get()).second) pending_.push_back(record);
}

// Starting a running timer begins the delay anew: touches at 0 and 400 ms lead to one save at
// about 1000 ms.
void MutationTracker::saveSoon() { saveTimer_.start(); }

void MutationTracker::pokeSync() {
  // Moves the epoch without stamping a record or scheduling a save.
  ++markEpoch_;
  if (onChange_) onChange_({});
}

void MutationTracker::cancelPendingSave() { saveTimer_.stop(); }

QString MutationTracker::newId() { return randomUuid(); }

}  // namespace lumenfold
