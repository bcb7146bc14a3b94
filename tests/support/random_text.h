#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace lumenfold::test {

// `count` pieces drawn at random and joined, then cut at a random length,
// so inputs also end in the middle of a piece.
inline QString randomTruncatedText(QRandomGenerator& rng, const QStringList& pieces, int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += pieces[rng.bounded(int(pieces.size()))];
  text.truncate(int(rng.bounded(int(text.size()) + 1)));
  return text;
}

}  // namespace lumenfold::test
