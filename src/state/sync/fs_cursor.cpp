/*
 * Turns a position in server time into text for storage and back, treating text that does not fit
 * as no position.
 */
#include "state/sync/fs_cursor.h"

#include <QStringList>

namespace lumenfold {

std::optional<FsCursor> FsCursor::decode(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return std::nullopt;
  const QStringList parts = stored->split(u':');
  if (parts.size() != 2) return std::nullopt;
  bool secondsOk = false, nanosOk = false;
  const qint64 seconds = parts[0].toLongLong(&secondsOk);
  const qint64 nanos = parts[1].toLongLong(&nanosOk);
  // 5:x has two parts but is rejected here, while 5:0 gives seconds 5, nanoseconds 0.
  if (!secondsOk || !nanosOk) return std::nullopt;
  return FsCursor{seconds, nanos};
}

QString FsCursor::encode() const { return QString::number(seconds) + u':' + QString::number(nanoseconds); }

}  // namespace lumenfold
