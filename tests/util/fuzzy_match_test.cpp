#include "util/fuzzy_match.h"

#include <gtest/gtest.h>

using namespace lumenfold;

namespace {

QStringList words(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* w : list) out << QString::fromUtf8(w);
  return out;
}

}  // namespace

TEST(FuzzyMatch, WordsAreLowerCasedAndSplitOutsideLettersAndDigitsOfAnyScript) {
  const struct {
    const char* text;
    QStringList expected;
  } cases[] = {
      {"Team-meeting  2026!", words({"team", "meeting", "2026"})},
      {"Café au lait", words({"café", "au", "lait"})},
      {"ВСТРЕЧА с Иваном", words({"встреча", "с", "иваном"})},
      {"Καφές/με φίλους", words({"καφές", "με", "φίλους"})},
      {"会議 — 午後", words({"会議", "午後"})},
      {"  …  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fuzzyWords(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(FuzzyMatch, EditDistanceIsTheOptimalStringAlignmentOverUtf16Units) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"ca", "abc", 3},  // a swap, then an insertion, would edit "ca" twice
      {"", "abc", 3},
      {"abc", "", 3},
      {"ab", "ba", 1},
      {"abcdef", "abdcef", 1},
      {"kitten", "sitting", 3},
      {"meetng", "meeting", 1},
      {"😀", "😁", 1},  // one surrogate differs
      {"é", "e", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
        << c.a << " → " << c.b;
  }
}

TEST(FuzzyMatch, WordScoreTakesTheFirstRuleThatApplies) {
  const struct {
    const char* query;
    const char* word;
    double expected;
  } cases[] = {
      {"meeting", "meeting", 1.0},
      {"gym", "gymnastics", 0.9},
      {"meetng", "meeting", 0.75},     // one typo allowed from four letters
      {"shcedlue", "schedule", 0.6},   // two allowed from eight
      {"shcedlu", "schedule", 0},      // seven letters allow only one
      {"meeitn", "meetings", 0.75},    // a typo in a word still being typed
      {"gim", "gym", 0},               // no typo allowed under four letters
      {"eet", "meeting", 0.6},
      {"ee", "meeting", 0},            // too short to be found inside
      {"planning", "plan", 0.65},      // four letters in common at the start
      {"planned", "planning", 0},      // five in common, but six needed
      {"καφε", "καφές", 0.75},         // the accent is one typo
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(wordScore(QString::fromUtf8(c.query), QString::fromUtf8(c.word)), c.expected, 1e-9)
        << c.query << " / " << c.word;
  }
}

TEST(FuzzyMatch, NameScoreWeighsTheMeanWordScoreAndTheShareOfNameWordsMatched) {
  const struct {
    const char* query;
    const char* name;
    double expected;
  } cases[] = {
      {"meetng", "Team meeting", 0.70},
      {"team", "Team meeting", 0.9},
      {"gym", "Gymnastics class", 0.82},
      {"buy milk", "Buy bread", 0.50},
      {"planning", "Plan", 0.72},
      {"café", "Café au lait", 0.8 + 0.2 / 3},
      {"встреча", "Встреча с командой", 0.8 + 0.2 / 3},
      {"run", "Run run", 0.9},      // the first of equal words is the one matched
      {"run run", "Run fast", 0.9}, // both query words matched the same name word
      {"zzz", "Team meeting", 0},
      {"", "Team meeting", 0},
      {"team", "— …", 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(fuzzyNameScoreFor(fuzzyWords(QString::fromUtf8(c.query)), QString::fromUtf8(c.name)),
                c.expected, 1e-9)
        << c.query << " / " << c.name;
  }
}
