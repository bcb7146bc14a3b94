/*
 * Keeps lifetime and per-run counts in step and folds a burst of changes into one queued changed()
 * signal.
 */
#include "state/sync/cost_meter.h"

#include <QMetaObject>

namespace lumenfold {

void CostMeter::addReads(qint64 n) {
  if (n <= 0) return;
  runReads_ += n;
  totalReads_ += n;
  scheduleNotify();
}

void CostMeter::addWrites(qint64 n) {
  if (n <= 0) return;
  runWrites_ += n;
  totalWrites_ += n;
  scheduleNotify();
}

void CostMeter::addDeletes() {
  ++runDeletes_;
  ++totalDeletes_;
  scheduleNotify();
}

void CostMeter::seedTotals(qint64 reads, qint64 writes, qint64 deletes) {
  totalReads_ = reads;
  totalWrites_ = writes;
  totalDeletes_ = deletes;
  scheduleNotify();
}

Json CostMeter::totalsJson() const {
  return {{"r", totalReads_}, {"w", totalWrites_}, {"d", totalDeletes_}};
}

void CostMeter::scheduleNotify() {
  if (notifyScheduled_) return;
  notifyScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the emit, so a count added by a directly connected listener queues
        // another notification instead of being swallowed by the flag.
        notifyScheduled_ = false;
        emit changed();
      },
      Qt::QueuedConnection);
}

}  // namespace lumenfold
