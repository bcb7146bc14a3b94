#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "util/chain_model.h"

namespace lumenfold {

// Where a member of a composite slot sits: minutes after the composite's start.
struct MemberOffset {
  QString id;
  int offset = 0;

  bool operator==(const MemberOffset&) const = default;
};

struct CoalescedSlots {
  // Composite id -> its members in slot order; single slots have no entry.
  QHash<QString, QList<MemberOffset>> members;
  // The new slot list (Qt reserves the plain word "slots").
  QList<ChainSlot> chainSlots;
};

// The bound-run key of a slot id, or none for a slot outside every batch.
using RunKeyLookup = std::function<std::optional<QString>(const QString& slotId)>;

// Folds each stretch of two or more consecutive slots with the same run key
// into one composite slot (first slot's id and start, reaching to the latest
// member end), so a bound run moves as one block. Equal keys that are not
// adjacent make separate composites.
CoalescedSlots coalesceBoundRuns(const QList<ChainSlot>& chainSlots, const RunKeyLookup& runKeyOf);

}  // namespace lumenfold
