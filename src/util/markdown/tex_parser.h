#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace lumenfold {

// The atom classes of TeX's math lists; they decide the spacing between
// neighbours.
enum class TexAtom { ord, op, bin, rel, open, close, punct, inner };

enum class TexFace { italic, upright, bold };

struct TexNode;
using TexList = std::vector<TexNode>;

// One item of a parsed formula. Only the fields of its kind are used.
struct TexNode {
  enum class Kind { symbol, group, fraction, radical, space, text, delimited };
  Kind kind = Kind::symbol;
  TexAtom atom = TexAtom::ord;
  QString text;     // a symbol's glyphs, a text run, an opening delimiter
  QString closing;  // closing delimiter of \left … \right; empty for "."
  TexFace face = TexFace::upright;
  bool largeOp = false;  // \sum, \int: a bigger glyph
  bool limits = false;   // scripts above and below in display style
  enum class FractionStyle { automatic, display, text };
  FractionStyle fractionStyle = FractionStyle::automatic;
  double spaceMu = 0;  // an explicit space, in math units (1/18 em)
  TexList body;        // group, numerator, radicand, delimited content
  TexList denominator;
  TexList index;  // root degree
  TexList sup;
  TexList sub;
  bool hasSup = false;
  bool hasSub = false;
};

// Reads the part of TeX math that notes use: groups, scripts and primes,
// \frac, \sqrt, \left … \right, \text, Greek letters, operators, relations,
// arrows and common symbols. Anything else (an unknown command, a stray
// brace, a missing argument, a double script) is no formula at all.
std::optional<TexList> parseTex(QStringView source);

}  // namespace lumenfold
