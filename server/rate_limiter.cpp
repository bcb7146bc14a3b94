/*
 * Limits attempts per key with a bucket that refills over time. take refills by the time elapsed,
 * caps at `allowed` and spends one; hasLeft does the same sum without storing it.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace lumenfold::server {

bool RateLimiter::take(const QString& key, int allowed, int windowSeconds, qint64 now) {
  windowSeconds = std::max(windowSeconds, 1);
  // Keys whose window has passed are full again: forgetting them changes nothing.
  if (now - lastPrune_ >= 60) {
    lastPrune_ = now;
    buckets_.removeIf([now](const auto& b) { return now - b.value().at >= b.value().windowSeconds; });
  }
  auto it = buckets_.find(key);
  if (it == buckets_.end()) it = buckets_.insert(key, Bucket{double(allowed), now, windowSeconds});
  Bucket& b = *it;
  // A clock set back refills nothing.
  b.left = std::min(double(allowed), b.left + double(std::max<qint64>(now - b.at, 0)) * allowed / windowSeconds);
  b.at = now;
  b.windowSeconds = windowSeconds;
  // With 5 allowed per 60 seconds, 12 seconds give back 12 * 5 / 60 = 1 attempt. A refused call
  // keeps the fraction gathered so far.
  if (b.left < 1) return false;
  b.left -= 1;
  return true;
}

bool RateLimiter::hasLeft(const QString& key, int allowed, int windowSeconds, qint64 now) const {
  const auto it = buckets_.constFind(key);
  if (it == buckets_.cend()) return allowed >= 1;
  const double left =
      it->left + double(std::max<qint64>(now - it->at, 0)) * allowed / std::max(windowSeconds, 1);
  return left >= 1;
}

}  // namespace lumenfold::server
