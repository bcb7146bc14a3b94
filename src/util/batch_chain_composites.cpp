/*
 * Walks the slots once, asking for each key a single time, and cuts the list where the key changes
 * or is missing. A stretch of one passes through unchanged; a longer one becomes a composite, with
 * its members' offsets filed under the first slot's id.
 */
#include "util/batch_chain_composites.h"

#include <algorithm>

namespace lumenfold {

CoalescedSlots coalesceBoundRuns(const QList<ChainSlot>& chainSlots, const RunKeyLookup& runKeyOf) {
  CoalescedSlots out;
  const qsizetype count = chainSlots.size();
  // The key of chainSlots[i], carried over from the scan that ended the last stretch.
  std::optional<QString> key = count > 0 ? runKeyOf(chainSlots[0].id) : std::nullopt;
  qsizetype i = 0;
  while (i < count) {
    const ChainSlot& first = chainSlots[i];
    qsizetype next = i + 1;
    std::optional<QString> nextKey;
    int end = first.end();
    for (; next < count; ++next) {
      nextKey = runKeyOf(chainSlots[next].id);
      // Two missing keys compare equal, so without the !key test neighbouring slots outside every
      // batch would merge.
      if (!key || nextKey != key) break;
      end = std::max(end, chainSlots[next].end());
    }

    if (next - i == 1) {
      out.chainSlots.append(first);
    } else {
      out.chainSlots.append({first.id, first.start, end - first.start});
      QList<MemberOffset>& members = out.members[first.id];
      members.reserve(next - i);
      for (qsizetype k = i; k < next; ++k) {
        members.append({chainSlots[k].id, chainSlots[k].start - first.start});
      }
    }
    i = next;
    key = std::move(nextKey);
  }
  return out;
}

}  // namespace lumenfold
