/*
 * Scores a name against query words that the caller has already split. fuzzyNameScoreFor splits
 * the name with fuzzyWords and keeps the best wordScore for each query word. wordScore tries its
 * tests in a fixed order and returns at the first that holds, calling editDistance for typos.
 * Comparison is by exact characters, so both sides must be lower-cased first.
 */
#include "util/fuzzy_match.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumenfold {

QStringList fuzzyWords(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  return text.toLower().split(separators, Qt::SkipEmptyParts);
}

int editDistance(QStringView a, QStringView b) {
  const qsizetype n = a.size();
  const qsizetype m = b.size();
  if (n == 0) return static_cast<int>(m);
  if (m == 0) return static_cast<int>(n);
  // The swap case looks two rows back, so three rows are kept.
  std::vector<int> beforePrevious(m + 1), previous(m + 1), current(m + 1);
  // Row 0: turning an empty text into the first j units of b takes j insertions.
  for (qsizetype j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
  for (qsizetype i = 1; i <= n; ++i) {
    current[0] = static_cast<int>(i);
    for (qsizetype j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // Two swapped neighbours cost one edit instead of two: "ab" to "ba" is 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, beforePrevious[j - 2] + 1);
      current[j] = best;
    }
    // After both swaps `previous` holds the row just finished and `current` the oldest one, free
    // to be overwritten; that is why the result is read from `previous`.
    std::swap(beforePrevious, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

double wordScore(QStringView query, QStringView word) {
  const qsizetype n = query.size();
  const qsizetype m = word.size();
  if (query == word) return 1.0;
  if (word.startsWith(query)) return 0.9;
  // Query words of 4 to 7 units may have one typo and longer ones two; shorter words would match
  // too much by chance.
  const int allowance = n >= 8 ? 2 : n >= 4 ? 1 : 0;
  if (allowance > 0) {
    // The distance is at least the difference in length, so words further apart than the allowance
    // need no comparison.
    if (std::abs(n - m) <= allowance) {
      const int d = editDistance(query, word);
      // One edit scores 0.75, two score 0.6.
      if (d <= allowance) return 0.9 - 0.15 * d;
    }
    // A word still being typed: compare with the start of the name word.
    if (n < m) {
      const int d = editDistance(query, word.left(n));
      if (d <= allowance) return 0.9 - 0.15 * d;
    }
  }
  if (n >= 3 && word.contains(query)) return 0.6;
  qsizetype common = 0;
  const qsizetype shorter = std::min(n, m);
  while (common < shorter && query[common] == word[common]) ++common;
  // Catches differing endings: "meetings" against "meet" shares 4 units, at least the 3 that are
  // needed, and scores 0.65.
  if (common >= 4 && common >= static_cast<qsizetype>(std::ceil(0.75 * shorter))) return 0.65;
  return 0;
}

double fuzzyNameScoreFor(const QStringList& queryWords, const QString& name) {
  if (queryWords.isEmpty()) return 0;
  const QStringList nameWords = fuzzyWords(name);
  if (nameWords.isEmpty()) return 0;
  double sum = 0;
  // A set, so two query words that hit the same name word count it once.
  QSet<qsizetype> matched;
  for (const QString& query : queryWords) {
    double best = 0;
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < nameWords.size(); ++i) {
      const double score = wordScore(query, nameWords[i]);
      // The first of equally good words keeps the match.
      if (score > best) {
        best = score;
        bestIndex = i;
      }
    }
    // An unmatched query word adds nothing but still counts in the divisor of the mean, so it
    // lowers the score.
    if (bestIndex < 0) continue;
    sum += best;
    matched.insert(bestIndex);
  }
  const double mean = sum / queryWords.size();
  if (mean == 0) return 0;
  // "team" against "Team Meeting" has a mean of 1 and covers half the name: 0.8 + 0.1 = 0.9.
  return 0.8 * mean + 0.2 * (static_cast<double>(matched.size()) / nameWords.size());
}

}  // namespace lumenfold
