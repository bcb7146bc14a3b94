/*
 * Turns a subset of TeX math into a tree of nodes by recursive descent. parseList collects the
 * items of one level, parsePrimary reads a single item, and parseCommand handles what follows a
 * backslash, with both coming back to parseList through parseArgument for nested parts. The
 * functions share the read position and a nesting depth. Anything not understood yields nullopt,
 * which each caller passes up, so a formula is parsed whole or not at all. Symbols, function names
 * and spaces come from tables built on first use.
 */
#include "util/markdown/tex_parser.h"

#include <QHash>
#include <QStringList>

namespace lumenfold {

namespace {

// Nesting beyond this is refused rather than risking the stack.
constexpr int kMaxDepth = 64;

// The glyph points at a string literal, so entries can be copied freely without owning the text.
struct SymbolInfo {
  const char16_t* glyph;
  TexAtom atom;
  TexFace face = TexFace::upright;
  bool largeOp = false;
  bool limits = false;
};

// Keyed by the name without its backslash. One-character commands such as \{ or \% share the
// table, because commandName returns them like any other name.
const QHash<QString, SymbolInfo>& symbols() {
  using A = TexAtom;
  using F = TexFace;
  static const QHash<QString, SymbolInfo> table = [] {
    QHash<QString, SymbolInfo> t;
    const auto add = [&t](const char* name, const char16_t* glyph, A atom, F face = F::upright) {
      t.insert(QString::fromLatin1(name), {glyph, atom, face});
    };
    // Lower-case Greek is italic like Latin letters; capitals stand upright.
    add("alpha", u"α", A::ord, F::italic);
    add("beta", u"β", A::ord, F::italic);
    add("gamma", u"γ", A::ord, F::italic);
    add("delta", u"δ", A::ord, F::italic);
    add("epsilon", u"ϵ", A::ord, F::italic);
    add("varepsilon", u"ε", A::ord, F::italic);
    add("zeta", u"ζ", A::ord, F::italic);
    add("eta", u"η", A::ord, F::italic);
    add("theta", u"θ", A::ord, F::italic);
    add("vartheta", u"ϑ", A::ord, F::italic);
    add("iota", u"ι", A::ord, F::italic);
    add("kappa", u"κ", A::ord, F::italic);
    add("lambda", u"λ", A::ord, F::italic);
    add("mu", u"μ", A::ord, F::italic);
    add("nu", u"ν", A::ord, F::italic);
    add("xi", u"ξ", A::ord, F::italic);
    add("omicron", u"ο", A::ord, F::italic);
    add("pi", u"π", A::ord, F::italic);
    add("varpi", u"ϖ", A::ord, F::italic);
    add("rho", u"ρ", A::ord, F::italic);
    add("varrho", u"ϱ", A::ord, F::italic);
    add("sigma", u"σ", A::ord, F::italic);
    add("varsigma", u"ς", A::ord, F::italic);
    add("tau", u"τ", A::ord, F::italic);
    add("upsilon", u"υ", A::ord, F::italic);
    add("phi", u"ϕ", A::ord, F::italic);
    add("varphi", u"φ", A::ord, F::italic);
    add("chi", u"χ", A::ord, F::italic);
    add("psi", u"ψ", A::ord, F::italic);
    add("omega", u"ω", A::ord, F::italic);
    add("Gamma", u"Γ", A::ord);
    add("Delta", u"Δ", A::ord);
    add("Theta", u"Θ", A::ord);
    add("Lambda", u"Λ", A::ord);
    add("Xi", u"Ξ", A::ord);
    add("Pi", u"Π", A::ord);
    add("Sigma", u"Σ", A::ord);
    add("Upsilon", u"Υ", A::ord);
    add("Phi", u"Φ", A::ord);
    add("Psi", u"Ψ", A::ord);
    add("Omega", u"Ω", A::ord);

    add("pm", u"±", A::bin);
    add("mp", u"∓", A::bin);
    add("times", u"×", A::bin);
    add("div", u"÷", A::bin);
    add("cdot", u"⋅", A::bin);
    add("ast", u"∗", A::bin);
    add("star", u"⋆", A::bin);
    add("circ", u"∘", A::bin);
    add("bullet", u"∙", A::bin);
    add("cap", u"∩", A::bin);
    add("cup", u"∪", A::bin);
    add("wedge", u"∧", A::bin);
    add("land", u"∧", A::bin);
    add("vee", u"∨", A::bin);
    add("lor", u"∨", A::bin);
    add("setminus", u"∖", A::bin);
    add("oplus", u"⊕", A::bin);
    add("otimes", u"⊗", A::bin);

    add("leq", u"≤", A::rel);
    add("le", u"≤", A::rel);
    add("geq", u"≥", A::rel);
    add("ge", u"≥", A::rel);
    add("neq", u"≠", A::rel);
    add("ne", u"≠", A::rel);
    add("approx", u"≈", A::rel);
    add("equiv", u"≡", A::rel);
    add("sim", u"∼", A::rel);
    add("simeq", u"≃", A::rel);
    add("cong", u"≅", A::rel);
    add("propto", u"∝", A::rel);
    add("ll", u"≪", A::rel);
    add("gg", u"≫", A::rel);
    add("in", u"∈", A::rel);
    add("notin", u"∉", A::rel);
    add("ni", u"∋", A::rel);
    add("subset", u"⊂", A::rel);
    add("supset", u"⊃", A::rel);
    add("subseteq", u"⊆", A::rel);
    add("supseteq", u"⊇", A::rel);
    add("to", u"→", A::rel);
    add("rightarrow", u"→", A::rel);
    add("leftarrow", u"←", A::rel);
    add("gets", u"←", A::rel);
    add("leftrightarrow", u"↔", A::rel);
    add("Rightarrow", u"⇒", A::rel);
    add("Leftarrow", u"⇐", A::rel);
    add("Leftrightarrow", u"⇔", A::rel);
    add("implies", u"⟹", A::rel);
    add("iff", u"⟺", A::rel);
    add("mapsto", u"↦", A::rel);
    add("perp", u"⊥", A::rel);
    add("parallel", u"∥", A::rel);
    add("mid", u"∣", A::rel);

    add("infty", u"∞", A::ord);
    add("partial", u"∂", A::ord);
    add("nabla", u"∇", A::ord);
    add("forall", u"∀", A::ord);
    add("exists", u"∃", A::ord);
    add("emptyset", u"∅", A::ord);
    add("varnothing", u"∅", A::ord);
    add("neg", u"¬", A::ord);
    add("lnot", u"¬", A::ord);
    add("angle", u"∠", A::ord);
    add("triangle", u"△", A::ord);
    add("prime", u"′", A::ord);
    add("ell", u"ℓ", A::ord);
    add("hbar", u"ℏ", A::ord);
    add("Re", u"ℜ", A::ord);
    add("Im", u"ℑ", A::ord);
    add("aleph", u"ℵ", A::ord);
    add("ldots", u"…", A::inner);
    add("dots", u"…", A::inner);
    add("cdots", u"⋯", A::inner);
    add("vdots", u"⋮", A::ord);
    add("ddots", u"⋱", A::ord);
    add("vert", u"|", A::ord);
    add("Vert", u"‖", A::ord);
    add("|", u"‖", A::ord);
    add("langle", u"⟨", A::open);
    add("rangle", u"⟩", A::close);
    add("lfloor", u"⌊", A::open);
    add("rfloor", u"⌋", A::close);
    add("lceil", u"⌈", A::open);
    add("rceil", u"⌉", A::close);
    add("lvert", u"|", A::open);
    add("rvert", u"|", A::close);
    add("{", u"{", A::open);
    add("}", u"}", A::close);
    add("$", u"$", A::ord);
    add("%", u"%", A::ord);
    add("&", u"&", A::ord);
    add("#", u"#", A::ord);
    add("_", u"_", A::ord);

    // The limits flag is only the starting value: parseList overwrites it when \limits or
    // \nolimits follows, so \int\limits turns it on.
    const auto op = [&t](const char* name, const char16_t* glyph, bool limits) {
      t.insert(QString::fromLatin1(name), {glyph, A::op, F::upright, true, limits});
    };
    op("sum", u"∑", true);
    op("prod", u"∏", true);
    op("coprod", u"∐", true);
    op("bigcup", u"⋃", true);
    op("bigcap", u"⋂", true);
    op("int", u"∫", false);
    op("iint", u"∬", false);
    op("iiint", u"∭", false);
    op("oint", u"∮", false);
    return t;
  }();
  return table;
}

// Operator names set in upright letters; the second group takes limits.
const QHash<QString, bool>& functionNames() {
  static const QHash<QString, bool> table = [] {
    QHash<QString, bool> t;
    // These become text nodes with the operator class, which is what allows \limits after them as
    // after a large operator.
    for (const char* name :
         {"sin",  "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh",
          "tanh", "log", "ln",  "lg",  "exp", "dim", "ker",    "deg",    "hom",    "arg"}) {
      t.insert(QString::fromLatin1(name), false);
    }
    for (const char* name : {"lim", "max", "min", "sup", "inf", "det", "gcd", "Pr"}) {
      t.insert(QString::fromLatin1(name), true);
    }
    return t;
  }();
  return table;
}

// Widths are in mu, 18 to the em, so \quad is one em. \! is negative and pulls its neighbours
// together.
const QHash<QString, double>& spaces() {
  static const QHash<QString, double> table = {
      {QStringLiteral(","), 3},     {QStringLiteral(":"), 4},      {QStringLiteral(">"), 4},
      {QStringLiteral(";"), 5},     {QStringLiteral("!"), -3},     {QStringLiteral(" "), 6},
      {QStringLiteral("quad"), 18}, {QStringLiteral("qquad"), 36},
  };
  return table;
}

// Single use: one instance reads one source from start to end. It holds only a view, so the source
// text must outlive it.
class Parser {
 public:
  explicit Parser(QStringView source) : s_(source) {}

  std::optional<TexList> parseAll() {
    auto list = parseList(TexFace::italic, false);
    // parseList stops in front of a \right without reading it. A stray one therefore leaves pos_
    // short of the end and is refused here. An empty source gives an empty list, not a failure.
    if (!list || pos_ != s_.size()) return std::nullopt;
    return list;
  }

 private:
  QStringView s_;
  int pos_ = 0;
  int depth_ = 0;

  // Counts a level for as long as a call is active. The destructor takes it back on every return
  // path, including the many early failures.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  };

  bool atEnd() const { return pos_ >= s_.size(); }
  QChar peek() const { return s_[pos_]; }
  // Newlines are not skipped; one that reaches parsePrimary makes the formula fail.
  void skipSpaces() {
    while (!atEnd() && (peek() == u' ' || peek() == u'\t' || peek() == u'\r')) ++pos_;
  }

  // The name of the command at the current position, without reading it.
  QString peekCommand() {
    // An empty result means that no command stands here, so callers can compare the name directly.
    // The whole name is read, which keeps \rightarrow from being taken for \right.
    if (atEnd() || peek() != u'\\') return {};
    const int at = pos_;
    ++pos_;
    const auto name = commandName();
    pos_ = at;
    return name.value_or(QString());
  }

  // Reads a command name after a backslash: letters, or one other character.
  std::optional<QString> commandName() {
    if (atEnd()) return std::nullopt;
    const int start = pos_;
    // The limit of 128 keeps accented and other non-ASCII letters out of names. Digits end a name
    // too, so \alpha2 is alpha followed by 2.
    if (peek().isLetter() && peek().unicode() < 128) {
      while (!atEnd() && peek().unicode() < 128 && peek().isLetter()) ++pos_;
    } else {
      ++pos_;
    }
    return s_.mid(start, pos_ - start).toString();
  }

  // A list ends at "}" (inside a group), at \right (inside \left), or at
  // the end of the source.
  std::optional<TexList> parseList(TexFace face, bool inGroup) {
    // The top level counts as one, so 63 brace groups inside each other still parse and the 64th
    // is refused.
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return std::nullopt;
    TexList list;
    // Whether the superscript of list.back() so far holds primes alone, kept
    // here because scanning it again for every prime is quadratic in a run.
    bool supPrimesOnly = false;
    for (;;) {
      // Blanks go before a script is looked for, so "x ^2" still puts the 2 on x.
      skipSpaces();
      if (atEnd()) {
        if (inGroup) return std::nullopt;
        return list;
      }
      const QChar c = peek();
      // The brace is left unread for parseArgument, which checks for it and steps over it.
      if (c == u'}') {
        if (!inGroup) return std::nullopt;
        return list;
      }
      if (peekCommand() == u"right") {
        return list;  // the caller decides whether \right belongs here
      }
      if (c == u'^' || c == u'_' || c == u'\'') {
        // With nothing to carry it, a script gets an empty group as its base. A space node counts
        // as nothing, so in "a\,^2" the 2 does not attach to a.
        if (list.empty() || isPlainSpace(list.back())) {
          list.push_back(emptyNucleus());
          supPrimesOnly = false;
        }
        // The reference to the last node stays good during the call, since parsing the argument
        // fills lists of its own and does not grow this one.
        if (!attachScript(list.back(), supPrimesOnly, face)) return std::nullopt;
        continue;
      }
      if (const QString name = peekCommand(); name == u"limits" || name == u"nolimits") {
        pos_ += 1 + int(name.size());
        // Scripts are stored inside the operator node, so it is still the last one in
        // "\sum_a\limits" and the command is accepted there as well.
        if (list.empty() || list.back().atom != TexAtom::op) return std::nullopt;
        list.back().limits = name == u"limits";
        continue;
      }
      auto node = parsePrimary(face);
      if (!node) return std::nullopt;
      list.push_back(std::move(*node));
      // The flag describes the last node, so it has to be cleared whenever a new one is appended.
      supPrimesOnly = false;
    }
  }

  static bool isPlainSpace(const TexNode& n) { return n.kind == TexNode::Kind::space; }

  // Dereferencing is fine because group fails only when it gets no body.
  static TexNode emptyNucleus() { return *group(TexList()); }

  // Takes an optional so that a failed parseArgument can be handed straight on as a failed node.
  static std::optional<TexNode> group(std::optional<TexList> body) {
    if (!body) return std::nullopt;
    TexNode n;
    n.kind = TexNode::Kind::group;
    n.body = std::move(*body);
    return n;
  }

  // Reads one prime, ^ or _ and stores its content on the nucleus. x'^2 and x_1^2 pass, while
  // x^2^3, x^2' and x_1_2 are refused.
  bool attachScript(TexNode& nucleus, bool& supPrimesOnly, TexFace face) {
    const QChar c = peek();
    ++pos_;
    // Primes and one following ^ share the superscript (x'^2); anything
    // after that is a double superscript.
    if (nucleus.hasSup && !supPrimesOnly && c != u'_') return false;
    if (c == u'\'') {
      nucleus.hasSup = true;
      supPrimesOnly = true;
      nucleus.sup.push_back(symbol(QStringLiteral("′"), TexAtom::ord, TexFace::upright));
      return true;
    }
    auto arg = parseArgument(face);
    if (!arg) return false;
    if (c == u'^') {
      nucleus.hasSup = true;
      // Appended and not assigned, so that primes already in the superscript stay in front.
      for (auto& n : *arg) nucleus.sup.push_back(std::move(n));
      supPrimesOnly = false;
    } else {
      // Independent of the superscript, so the two scripts may come in either order, but each
      // subscript may be given only once.
      if (nucleus.hasSub) return false;
      nucleus.hasSub = true;
      nucleus.sub = std::move(*arg);
    }
    return true;
  }

  static TexNode symbol(const QString& glyph, TexAtom atom, TexFace face) {
    TexNode n;
    n.text = glyph;
    n.atom = atom;
    n.face = face;
    return n;
  }

  // A script or command argument: a braced group or a single item.
  std::optional<TexList> parseArgument(TexFace face) {
    skipSpaces();
    if (atEnd()) return std::nullopt;
    const QChar c = peek();
    if (c == u'{') {
      ++pos_;
      auto list = parseList(face, true);
      // parseList may also have stopped at a \right, so the closing brace has to be checked before
      // it is skipped.
      if (!list || atEnd() || peek() != u'}') return std::nullopt;
      ++pos_;
      return list;
    }
    if (c == u'}' || c == u'^' || c == u'_' || c == u'\'') return std::nullopt;
    // Commands can nest without any brace, as in \sqrt\sqrt\sqrt x, and then never pass through
    // parseList. This path needs its own count to be bounded.
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return std::nullopt;
    auto node = parsePrimary(face);
    if (!node) return std::nullopt;
    TexList list;
    list.push_back(std::move(*node));
    return list;
  }

  // Expects a character at the position; both callers have ruled out the end of the source, a
  // closing brace and the script marks.
  std::optional<TexNode> parsePrimary(TexFace face) {
    const QChar c = peek();
    if (c == u'{') return group(parseArgument(face));
    if (c == u'\\') {
      ++pos_;
      return parseCommand(face);
    }
    ++pos_;
    // A character outside the basic plane takes two code units, which must stay together in one
    // symbol.
    if (c.isHighSurrogate() && !atEnd() && peek().isLowSurrogate()) {
      ++pos_;
      return symbol(s_.mid(pos_ - 2, 2).toString(), TexAtom::ord, TexFace::upright);
    }
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) {
      return symbol(QString(c), TexAtom::ord, face);
    }
    if (u >= u'0' && u <= u'9') {
      // Digits stay upright in italic surroundings and follow the face only when it is bold.
      return symbol(QString(c), TexAtom::ord, face == TexFace::bold ? face : TexFace::upright);
    }
    switch (u) {
      case u'+':
        return symbol(QStringLiteral("+"), TexAtom::bin, TexFace::upright);
      case u'-':
        return symbol(QStringLiteral("−"), TexAtom::bin, TexFace::upright);
      case u'*':
        return symbol(QStringLiteral("∗"), TexAtom::bin, TexFace::upright);
      case u'=':
      case u'<':
      case u'>':
      case u':':
        return symbol(QString(c), TexAtom::rel, TexFace::upright);
      case u',':
      case u';':
        return symbol(QString(c), TexAtom::punct, TexFace::upright);
      case u'(':
      case u'[':
        return symbol(QString(c), TexAtom::open, TexFace::upright);
      case u')':
      case u']':
      case u'!':
      case u'?':
        return symbol(QString(c), TexAtom::close, TexFace::upright);
      // A tie is the same 6 mu as a backslash followed by a blank.
      case u'~': {
        TexNode n;
        n.kind = TexNode::Kind::space;
        n.spaceMu = 6;
        return n;
      }
      // Bare, these make the whole formula fail; the first three can be written with a backslash,
      // as the symbol table has them.
      case u'&':
      case u'#':
      case u'%':
      case u'\n':
        return std::nullopt;
      default:
        return symbol(QString(c), TexAtom::ord, TexFace::upright);
    }
  }

  // The backslash has been read already. The three tables are asked first, then the commands that
  // take arguments.
  std::optional<TexNode> parseCommand(TexFace face) {
    const auto name = commandName();
    if (!name) return std::nullopt;
    if (const auto it = symbols().constFind(*name); it != symbols().constEnd()) {
      // The face comes from the table and not from the surroundings, so \alpha stays italic inside
      // \mathbf.
      TexNode n = symbol(QString::fromUtf16(it->glyph), it->atom, it->face);
      n.largeOp = it->largeOp;
      n.limits = it->limits;
      return n;
    }
    if (const auto it = functionNames().constFind(*name); it != functionNames().constEnd()) {
      TexNode n = symbol(*name, TexAtom::op, TexFace::upright);
      n.kind = TexNode::Kind::text;
      n.limits = *it;
      return n;
    }
    if (const auto it = spaces().constFind(*name); it != spaces().constEnd()) {
      TexNode n;
      n.kind = TexNode::Kind::space;
      n.spaceMu = *it;
      return n;
    }
    if (*name == u"frac" || *name == u"dfrac" || *name == u"tfrac") {
      // Each call moves the position on, so the numerator has to be read first.
      auto num = parseArgument(face);
      if (!num) return std::nullopt;
      auto den = parseArgument(face);
      if (!den) return std::nullopt;
      TexNode n;
      n.kind = TexNode::Kind::fraction;
      n.atom = TexAtom::inner;
      n.fractionStyle = *name == u"dfrac"   ? TexNode::FractionStyle::display
                        : *name == u"tfrac" ? TexNode::FractionStyle::text
                                            : TexNode::FractionStyle::automatic;
      n.body = std::move(*num);
      n.denominator = std::move(*den);
      return n;
    }
    if (*name == u"sqrt") {
      TexNode n;
      n.kind = TexNode::Kind::radical;
      skipSpaces();
      if (!atEnd() && peek() == u'[') {
        ++pos_;
        const int close = s_.indexOf(u']', pos_);
        if (close < 0) return std::nullopt;
        // The optional index runs to the first ] and is parsed on its own slice, where it must be
        // complete. The current depth is handed over; starting again from zero would let nested
        // indexes escape the limit.
        auto index = Parser(s_.mid(pos_, close - pos_)).parseNested(depth_);
        if (!index) return std::nullopt;
        n.index = std::move(*index);
        pos_ = close + 1;
      }
      auto radicand = parseArgument(face);
      if (!radicand) return std::nullopt;
      n.body = std::move(*radicand);
      return n;
    }
    if (*name == u"left") return parseDelimited(face);
    if (*name == u"text" || *name == u"textrm" || *name == u"mbox") {
      // Taken as typed and not parsed, so blanks survive, as in \text{if }, and a command inside
      // is not interpreted.
      const auto raw = rawGroup();
      if (!raw) return std::nullopt;
      TexNode n;
      n.kind = TexNode::Kind::text;
      n.text = *raw;
      return n;
    }
    if (*name == u"operatorname") {
      const auto raw = rawGroup();
      // The name is shown literally, so one containing a command is refused.
      if (!raw || raw->contains(u'\\')) return std::nullopt;
      TexNode n = symbol(*raw, TexAtom::op, TexFace::upright);
      n.kind = TexNode::Kind::text;
      return n;
    }
    // The inner face replaces the outer one: in \mathbf{a\mathrm{b}} the a is bold and the b
    // upright.
    if (*name == u"mathrm" || *name == u"mathit" || *name == u"mathbf") {
      const TexFace inner = *name == u"mathrm"   ? TexFace::upright
                            : *name == u"mathit" ? TexFace::italic
                                                 : TexFace::bold;
      return group(parseArgument(inner));
    }
    // An unknown command fails the formula instead of being dropped or shown raw.
    return std::nullopt;
  }

  // For a fresh parser only: it sets the depth that parseAll then counts on from.
  std::optional<TexList> parseNested(int depth) {
    depth_ = depth;
    return parseAll();
  }

  // The characters of a braced argument, braces balanced, as typed.
  std::optional<QString> rawGroup() {
    skipSpaces();
    if (atEnd() || peek() != u'{') return std::nullopt;
    int level = 0;
    const int start = pos_ + 1;
    for (; pos_ < s_.size(); ++pos_) {
      // The opening brace itself raises the level to 1, so the text ends where the level is back
      // at 0: {a{b}c} gives a{b}c. A backslash has no special meaning here, so \} counts as a
      // brace too.
      if (s_[pos_] == u'{') ++level;
      if (s_[pos_] == u'}' && --level == 0) {
        ++pos_;
        return s_.mid(start, pos_ - 1 - start).toString();
      }
    }
    return std::nullopt;
  }

  // A delimiter after \left or \right; "." is the empty one.
  std::optional<QString> delimiter() {
    skipSpaces();
    if (atEnd()) return std::nullopt;
    const QChar c = peek();
    if (c == u'.') {
      ++pos_;
      // An empty string is a valid answer, distinct from nullopt. Callers must test the optional
      // and not the text.
      return QString();
    }
    if (QStringView(u"()[]|/<>").contains(c)) {
      ++pos_;
      if (c == u'<') return QStringLiteral("⟨");
      if (c == u'>') return QStringLiteral("⟩");
      return QString(c);
    }
    if (c != u'\\') return std::nullopt;
    ++pos_;
    const auto name = commandName();
    if (!name) return std::nullopt;
    static const QStringList kDelimiters = {
        QStringLiteral("{"),      QStringLiteral("}"),      QStringLiteral("|"),
        QStringLiteral("langle"), QStringLiteral("rangle"), QStringLiteral("lfloor"),
        QStringLiteral("rfloor"), QStringLiteral("lceil"),  QStringLiteral("rceil"),
        QStringLiteral("vert"),   QStringLiteral("Vert"),   QStringLiteral("lvert"),
        QStringLiteral("rvert")};
    if (!kDelimiters.contains(*name)) return std::nullopt;
    // Each name in the list has an entry in symbols(); one added to the list needs an entry there
    // as well to have a glyph.
    return QString::fromUtf16(symbols().value(*name).glyph);
  }

  std::optional<TexNode> parseDelimited(TexFace face) {
    const auto open = delimiter();
    if (!open) return std::nullopt;
    // Not a brace group, so a } before the matching \right fails. An inner \left reads its own
    // \right, which makes the one found here belong to this pair.
    auto body = parseList(face, false);
    // parseList stops at \right or at the end; only \right closes.
    if (!body || peekCommand() != u"right") return std::nullopt;
    // Steps over the six characters of \right.
    pos_ += 6;
    const auto close = delimiter();
    if (!close) return std::nullopt;
    TexNode n;
    n.kind = TexNode::Kind::delimited;
    n.atom = TexAtom::inner;
    n.text = *open;
    n.closing = *close;
    n.body = std::move(*body);
    return n;
  }
};

}  // namespace

// Gives nullopt when any part of the source is not understood, so a caller gets no partial tree.
std::optional<TexList> parseTex(QStringView source) { return Parser(source).parseAll(); }

}  // namespace lumenfold
