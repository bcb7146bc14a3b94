#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Word-by-word fuzzy scoring of names against typed text, tolerant of typos,
// prefixes and partial words.
namespace lumenfold {

// Lower-cased and split at every run of characters that are neither letters
// nor digits, in any script; empty pieces are dropped.
QStringList fuzzyWords(const QString& text);

// How well one lower-cased query word matches one lower-cased name word,
// from 0 to 1.
double wordScore(QStringView query, QStringView word);

// Optimal string alignment distance over UTF-16 units: insertions,
// deletions, substitutions and swaps of neighbours, no piece edited twice.
int editDistance(QStringView a, QStringView b);

// From 0 to 1: the mean best word score, weighted 0.8, plus the share of
// the name's words that some query word matched best, weighted 0.2.
double fuzzyNameScoreFor(const QStringList& queryWords, const QString& name);

}  // namespace lumenfold
