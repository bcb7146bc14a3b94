#pragma once

#include <QHash>
#include <QString>

namespace lumenfold::server {

// Attempts allowed per key: `allowed` at once, refilled evenly over
// `windowSeconds`. Kept in memory, per server process.
class RateLimiter {
 public:
  // Counts an attempt; false when the key has none left.
  bool take(const QString& key, int allowed, int windowSeconds, qint64 now);
  // Whether the key has an attempt left, without counting one.
  bool hasLeft(const QString& key, int allowed, int windowSeconds, qint64 now) const;

 private:
  struct Bucket {
    double left = 0;
    qint64 at = 0;
    int windowSeconds = 0;
  };
  QHash<QString, Bucket> buckets_;
  qint64 lastPrune_ = 0;
};

}  // namespace lumenfold::server
