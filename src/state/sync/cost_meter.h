#pragma once

#include <QObject>

#include "util/json.h"

namespace lumenfold {

// Document reads, writes and deletes caused in the cloud, over the life of
// the installation and for this run. Listeners hear once per turn of the
// event loop however many counts it brought.
class CostMeter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  qint64 totalReads() const { return totalReads_; }
  qint64 totalWrites() const { return totalWrites_; }
  qint64 totalDeletes() const { return totalDeletes_; }
  qint64 runReads() const { return runReads_; }
  qint64 runWrites() const { return runWrites_; }
  qint64 runDeletes() const { return runDeletes_; }

  void addReads(qint64 n);
  void addWrites(qint64 n);
  void addDeletes();
  // The lifetime totals as stored; the run's counts stay.
  void seedTotals(qint64 reads, qint64 writes, qint64 deletes);
  // {"r", "w", "d"}: the lifetime totals.
  Json totalsJson() const;

 signals:
  void changed();

 private:
  void scheduleNotify();

  qint64 totalReads_ = 0;
  qint64 totalWrites_ = 0;
  qint64 totalDeletes_ = 0;
  qint64 runReads_ = 0;
  qint64 runWrites_ = 0;
  qint64 runDeletes_ = 0;
  bool notifyScheduled_ = false;
};

}  // namespace lumenfold
