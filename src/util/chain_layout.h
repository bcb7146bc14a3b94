#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "util/chain_model.h"

namespace lumenfold {

// One entry of a chain layout: the new start minute of a slot.
struct ChainStart {
  QString id;
  int start = 0;

  bool operator==(const ChainStart&) const = default;
};

// New starts for the slots behind a head that moved or changed length.
//
// Followers are the chain members after the head, ascending by start: they
// keep their spacing to the slot before them (gaps over 90 minutes close only
// as far as minGap) and hop over hard spans. Dependents are the other soft
// slots after the head, ascending by start: they give way to the head, the
// followers, the dependent before them, their prerequisites (prereqsOf, by
// dependent id: head or follower ids) and hard spans, and never move earlier.
// A hard span a slot already overlapped at its old place is ignored for it.
//
// The result lists every follower in order, moved or not, then the dependents
// whose start changed, in order. The head is left to the caller.
QList<ChainStart> layoutChainFollowers(const QString& headId, int newHeadEnd, int newHeadStart,
                                       int oldHeadEnd, const QList<ChainSlot>& followers,
                                       const QList<HardSpan>& hardSpans, int minGap,
                                       const QList<ChainSlot>& dependents,
                                       const QHash<QString, QStringList>& prereqsOf = {});

}  // namespace lumenfold
