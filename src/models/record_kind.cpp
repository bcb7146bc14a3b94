/*
 * Converts the table names to QString once, on first use, so the returned references stay valid
 * for the whole run.
 */
#include "models/record_kind.h"

namespace lumenfold {

const QString& tableName(RecordKind kind) {
  static const std::array<QString, kRecordKinds.size()> names = [] {
    std::array<QString, kRecordKinds.size()> out;
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = QString::fromLatin1(kRecordKinds[i].table);
    return out;
  }();
  return names[storeIndex(kind)];
}

}  // namespace lumenfold
