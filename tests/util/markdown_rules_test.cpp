/*
 * Checks the markdown rules of a note: classifying a line, finding inline elements, rewriting
 * typed edits, indenting, ticking checkboxes, trimming selections and building a preview. The
 * describe overloads turn each kind of result into a short string, which lets EdgeCases put all
 * these rules into one table. Later tests compare values directly where the strings leave
 * something out. Edits are given as the field's value before and after a keystroke, and offsets
 * count UTF-16 units. The last test feeds random text through the same rules and checks order and
 * bounds rather than exact results.
 */
#include "util/markdown/markdown_rules.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <functional>

#include "support/random_text.h"

using namespace lumenfold;

namespace {

// Results are written out as short strings so one table can hold every kind.
QString describe(const MdLine& md) {
  // Indexed by the enum's numeric value, so the names must stand in the order of MdLineKind; a
  // kind added or moved there needs the same change here.
  static const char* kNames[] = {"plain", "bullet", "ordered", "checkbox", "header", "quote"};
  QString out = QString::fromLatin1(kNames[int(md.kind)]);
  out += QStringLiteral(" prefixEnd=%1").arg(md.prefixEnd);
  // Fields still at zero or false are left out, so expected strings name only what a line sets.
  if (md.ticked) out += QStringLiteral(" ticked");
  if (md.level) out += QStringLiteral(" level=%1").arg(md.level);
  if (md.number) out += QStringLiteral(" number=%1").arg(md.number);
  return out;
}

QString describe(const QString& text, const QList<MdElement>& elements) {
  // Tied to the order of the element kinds in the same way.
  static const char* kNames[] = {"marker", "bold", "italic", "math"};
  QStringList parts;
  for (const MdElement& e : elements) {
    // start and end include the markers, so one marker length comes off each side. "**bold**" has
    // start 0, end 8 and markers of 2, which gives mid(2, 4), "bold".
    const QString content =
        text.mid(e.start + e.markerLength, e.end - e.start - 2 * e.markerLength);
    parts << QStringLiteral("%1[%2,%3)/%4 «%5»")
                 .arg(QString::fromLatin1(kNames[int(e.kind)]))
                 .arg(e.start)
                 .arg(e.end)
                 .arg(e.markerLength)
                 .arg(content);
  }
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(u' ');
}

// Base comes before extent even when the selection runs backwards. The fourth field is not
// printed, so tests that care about it compare the structs.
QString describe(const TextSelection& s) {
  QString out = QStringLiteral("@%1:%2").arg(s.baseOffset).arg(s.extentOffset);
  if (s.affinity == TextAffinity::upstream) out += QStringLiteral(" upstream");
  return out;
}

// The composing range is left out, so a table row cannot notice a change to it.
QString describe(const TextFieldValue& v) { return v.text + u' ' + describe(v.selection); }

// The overloads this calls have to be declared above it: argument-dependent lookup at
// instantiation does not search this unnamed namespace.
template <typename T>
QString describe(const std::optional<T>& v) {
  return v ? describe(*v) : QStringLiteral("none");
}

// Needed beside the template, which would look for a describe taking a plain QString; a
// non-template wins when both fit.
QString describe(const std::optional<QString>& v) { return v ? *v : QStringLiteral("none"); }

TextFieldValue caretAt(const QString& text, int caret) {
  return {text, TextSelection::collapsed(caret), {}};
}

TextFieldValue selected(const QString& text, int base, int extent) {
  return {text, {base, extent}, {}};
}

// One typed edit through both formatters, in the order a note field runs them.
TextFieldValue typed(const TextFieldValue& oldValue, const TextFieldValue& newValue) {
  // The second formatter gets the first one's output but the original old value. A line break that
  // has grown into a break plus a list marker therefore reaches it as a longer edit, not as a
  // single typed character.
  const TextFieldValue listed = MarkdownInputFormatter::formatEditUpdate(oldValue, newValue);
  return MarkdownAutoPairFormatter::formatEditUpdate(oldValue, listed);
}

// The result is a function, so the rule under test runs in the loop next to its name and not while
// the table is being built.
struct Case {
  const char* name;
  std::function<QString()> actual;
  QString expected;
};

}  // namespace

TEST(MarkdownRules, EdgeCases) {
  const auto line = [](const char* s) {
    return [s] { return describe(classifyLine(QString::fromUtf8(s))); };
  };
  const auto elements = [](const char* s) {
    return [s] {
      const QString t = QString::fromUtf8(s);
      return describe(t, inlineElements(t));
    };
  };
  // Plays the Enter key: the new value is the old text with a break put in at the caret, and the
  // caret moves one past it, as in "plain" at 5 becoming "plain\n" at 6.
  const auto enter = [](const char* before, int caret) {
    return [before, caret] {
      const QString old = QString::fromUtf8(before);
      QString next = old;
      next.insert(caret, u'\n');
      return describe(typed(caretAt(old, caret), caretAt(next, caret + 1)));
    };
  };
  // In "- [ ] a" the box covers offsets 2 to 4 and the text starts at 6. The table expects 2
  // through 6 to toggle, and 0, 1 and 7 not to.
  const auto toggleAt = [](int offset) {
    return [offset] { return describe(toggleCheckboxAt(QStringLiteral("- [ ] a"), offset)); };
  };
  // A selected break is dropped from the end. If nothing else was selected, the word before it is
  // taken: in "see word\nx", 8 to 9 becomes 4 to 8. With a space before the break there is no
  // word, which leaves a caret.
  const auto trim = [](const char* text, int base, int extent) {
    return [=] {
      return describe(selectionWithoutTrailingNewline(QString::fromUtf8(text), {base, extent}));
    };
  };
  // Gives "none" when no list line is selected, but an unchanged value for a list line that has no
  // indent left to remove.
  const auto tab = [](const TextFieldValue& v, bool outdent) {
    return [=] { return describe(indentListLines(v, outdent)); };
  };

  // prefixEnd is the offset where a line's own text begins: "  - [X] done" has two spaces and six
  // characters of marker, so 8. List numbers stop at nine digits, which also keeps them within a
  // 32-bit int. Enter after "- [x] buy milk" starts an unticked item: 14 characters, the break and
  // six of marker put the caret at 21. Enter on a marker with nothing after it removes the marker
  // instead.
  const std::vector<Case> cases = {
      {"hyphen without space", line("-item"), "plain prefixEnd=0"},
      {"star list marker", line("* item"), "plain prefixEnd=0"},
      {"plus list marker", line("+ item"), "plain prefixEnd=0"},
      {"hash without space", line("#Title"), "plain prefixEnd=0"},
      {"seven hashes", line("####### x"), "plain prefixEnd=0"},
      {"indented upper-case tick", line("  - [X] done"), "checkbox prefixEnd=8 ticked"},
      {"ten digits", line("1234567890. x"), "plain prefixEnd=0"},
      {"nine digits", line("123456789. x"), "ordered prefixEnd=11 number=123456789"},

      {"bold and italic", elements("**bold** and *it*"), "bold[0,8)/2 «bold» italic[13,17)/1 «it»"},
      {"italic inside bold", elements("**a *b* c**"), "bold[0,11)/2 «a *b* c»"},
      {"display and inline math", elements("$$x^2$$ and $y$"),
       "math[0,7)/2 «x^2» math[12,15)/1 «y»"},
      {"math opening on a space", elements("$ 5 and $6"), "none"},
      {"spaced stars", elements("price: 5 * 3 * 2"), "italic[9,14)/1 « 3 »"},
      {"bold breaks math", elements("$a**b**c$"), "bold[2,7)/2 «b»"},

      {"enter after ticked checkbox", enter("- [x] buy milk", 14), "- [x] buy milk\n- [ ]  @21:21"},
      {"enter after indented ordered", enter("  3. step", 9), "  3. step\n  4.  @15:15"},
      {"enter after quote", enter("> quoted", 8), "> quoted\n>  @11:11"},
      {"enter after header", enter("# Head", 6), "# Head\n @7:7"},
      {"enter after plain", enter("plain", 5), "plain\n @6:6"},
      {"enter on bare marker at end", enter("a\n- ", 4), "a\n @2:2"},
      {"enter on bare marker before break", enter("- \nnext", 2), "\nnext @0:0"},
      {"enter on bare marker before text", enter("- x", 2), "- \n- x @5:5"},

      {"star before star steps over",
       [] { return describe(typed(caretAt("a*", 1), caretAt("a**", 2))); }, "a* @2:2"},
      {"star elsewhere pairs", [] { return describe(typed(caretAt("ab", 1), caretAt("a*b", 2))); },
       "a**b @2:2"},
      {"quote wraps selection",
       [] { return describe(typed(selected("say word now", 4, 8), caretAt("say \" now", 5))); },
       "say \"word\" now @5:9"},
      {"backspace between stars",
       [] { return describe(typed(caretAt("a**b", 2), caretAt("a*b", 1))); }, "ab @1:1"},

      {"tab over plain and bullet", tab(selected("plain\n- item", 0, 8), false),
       "plain\n  - item @0:10"},
      {"shift-tab removes tab", tab(caretAt("\t- x", 3), true), "- x @2:2"},
      {"shift-tab removes two of three spaces", tab(caretAt("   - x", 5), true), " - x @3:3"},
      {"shift-tab on unindented bullet", tab(caretAt("- x", 3), true), "- x @3:3"},
      {"tab on plain line", tab(caretAt("plain", 2), false), "none"},

      {"toggle at 0", toggleAt(0), "none"},
      {"toggle at 1", toggleAt(1), "none"},
      {"toggle at 2", toggleAt(2), "- [x] a"},
      {"toggle at 3", toggleAt(3), "- [x] a"},
      {"toggle at 4", toggleAt(4), "- [x] a"},
      {"toggle at 5", toggleAt(5), "- [x] a"},
      {"toggle at 6", toggleAt(6), "- [x] a"},
      {"toggle at 7", toggleAt(7), "none"},

      {"drag over line and break", trim("abc\ndef", 0, 4), "@0:3"},
      {"break alone after a word", trim("see word\nx", 8, 9), "@4:8"},
      {"break alone after a space", trim("a \nb", 2, 3), "@2:2 upstream"},

      {"preview",
       [] { return markdownPreview(QString::fromUtf8("- [x] **done**\n## Head\n2. *x*")); },
       QString::fromUtf8("☑ done\nHead\n2. x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual(), c.expected) << c.name;
  }
}

TEST(MarkdownRules, LineFields) {
  // Tab, space, three digits, dot and space make a prefix of 7. The last field is the parsed
  // number, so the leading zeros are gone.
  EXPECT_EQ(classifyLine(u"\t 007. x"), (MdLine{MdLineKind::ordered, 7, false, 0, 7}));
  // Six hashes and the space end the prefix at 7, while the level is 6.
  EXPECT_EQ(classifyLine(u"###### x"), (MdLine{MdLineKind::header, 7, false, 6, 0}));
  EXPECT_EQ(classifyLine(u" # x").kind, MdLineKind::plain);  // headers take no indent
  EXPECT_EQ(classifyLine(u"  > q"), (MdLine{MdLineKind::quote, 4}));
  // Without a space after the bracket this is no checkbox; the line falls back to a bullet and the
  // box becomes part of its text.
  EXPECT_EQ(classifyLine(u"- [ ]x"), (MdLine{MdLineKind::bullet, 2}));
  EXPECT_EQ(classifyLine(u"- [y] x"), (MdLine{MdLineKind::bullet, 2}));
  // Digits other than ASCII do not number a list.
  EXPECT_EQ(classifyLine(QString::fromUtf8("١. x")).kind, MdLineKind::plain);
  EXPECT_EQ(leadingIndent(u" \t - x"), QStringLiteral(" \t "));
  // Levels outside 1 to 6 get a scale as well: 0 gives 1.3 and 9 gives 1.0.
  EXPECT_EQ(headerScale(0), 1.3);
  EXPECT_EQ(headerScale(2), 1.15);
  EXPECT_EQ(headerScale(9), 1.0);
}

TEST(MarkdownRules, InlineSearchDetails) {
  const auto found = [](const QString& t) { return describe(t, inlineElements(t)); };
  // Bold stops at any line terminator; italic only at a line feed.
  EXPECT_EQ(found(QString::fromUtf8("**a\r**b**")), QStringLiteral("bold[4,9)/2 «b»"));
  // With bold ruled out at 0, the search tries the star at 1 as italic. It closes at the first
  // star after b, so the outermost stars stay plain.
  EXPECT_EQ(found(QString::fromUtf8("**a\u2028b**")),
            QString::fromUtf8("italic[1,6)/1 «a\u2028b»"));
  // Bold content may hold stars; the first closing pair ends it.
  EXPECT_EQ(found(QStringLiteral("***a**")), QStringLiteral("bold[0,6)/2 «*a»"));
  // A pair opening at 0 would have a dollar sign as its first content, so the match begins one
  // further on.
  EXPECT_EQ(found(QStringLiteral("$$$x$$")), QStringLiteral("math[1,6)/2 «x»"));
  // A dropped math candidate resumes after its closing sign.
  EXPECT_EQ(found(QStringLiteral("$x $y$")), QStringLiteral("none"));
  // A no-break space before the closing sign rules math out just as a plain space does, and the
  // search still finds the italic behind it.
  EXPECT_EQ(found(QString::fromUtf8("$a\u00a0$ *i*")), QStringLiteral("italic[5,8)/1 «i»"));
  // The two middle stars have no second pair to make them bold, so one closes the first italic and
  // the other opens the next.
  EXPECT_EQ(found(QStringLiteral("*a**b*")), QStringLiteral("italic[0,3)/1 «a» italic[3,6)/1 «b»"));
  EXPECT_EQ(found(QStringLiteral("plain text")), QStringLiteral("none"));

  // Each element is cut into opening marker, content and closing marker. Plain text gets no span,
  // hence the gap from 5 to 6.
  EXPECT_EQ(inlineSpans(u"a *b* $c$"), (QList<MdSpan>{{2, 3, MdSpanKind::marker},
                                                      {3, 4, MdSpanKind::italic},
                                                      {4, 5, MdSpanKind::marker},
                                                      {6, 7, MdSpanKind::marker},
                                                      {7, 8, MdSpanKind::math},
                                                      {8, 9, MdSpanKind::marker}}));
}

TEST(MarkdownRules, EditsThatAreNotTheirRuleAreLeftAlone) {
  // Composing text, pasted runs and moved carets pass through unchanged.
  TextFieldValue composing = caretAt("- a\n", 4);
  composing.composing = {0, 1};
  EXPECT_EQ(continueListOnNewline(caretAt("- a", 3), composing), composing);
  const TextFieldValue pasted = caretAt("- a\n\n", 5);
  EXPECT_EQ(continueListOnNewline(caretAt("- a", 3), pasted), pasted);
  // Both texts are four units long: the break took the place of the b, so this is a replacement
  // and not a typed Enter.
  const TextFieldValue replaced = caretAt("- a\n", 4);
  EXPECT_EQ(continueListOnNewline(caretAt("- ab", 4), replaced), replaced);

  const TextFieldValue twoStars = caretAt("a**", 3);
  EXPECT_EQ(autoPairOnInput(caretAt("a", 1), twoStars), twoStars);
  // An offset of -1 stands for no valid selection, so there is no caret to pair at.
  const TextFieldValue invalidOld{"a", {-1, -1}, {}};
  EXPECT_EQ(autoPairOnInput(invalidOld, caretAt("a*", 2)), caretAt("a*", 2));
  // Backspace that removes a star with no twin after it.
  EXPECT_EQ(autoPairOnInput(caretAt("a*b", 2), caretAt("ab", 1)), caretAt("ab", 1));

  TextFieldValue composingTab = caretAt("- x", 1);
  composingTab.composing = {0, 1};
  EXPECT_EQ(indentListLines(composingTab, false), std::nullopt);
  EXPECT_EQ(indentListLines({"- x", {-1, 0}, {}}, false), std::nullopt);
}

TEST(MarkdownRules, IndentMovesTheSelectionThroughEveryLine) {
  // Three list lines and a quote; the selection runs from inside the first
  // marker to the start of the last line, which is still taken.
  const QString text = QStringLiteral("   - a\n> q\n\t1. b\n- [ ] c\n- d");
  // The lines start at 0, 7, 11, 17 and 25. Outdenting takes two spaces from the first and a tab
  // from the third, so the base goes from 5 to 3 and the extent from 25 to 22. The quote between
  // them is not a list line and stays as it is.
  const TextFieldValue value{text, {5, 25}, {}};
  const auto out = indentListLines(value, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text, QStringLiteral(" - a\n> q\n1. b\n- [ ] c\n- d"));
  EXPECT_EQ(describe(out->selection), QStringLiteral("@3:22"));

  const TextFieldValue reversed{text, {25, 5, TextAffinity::upstream, true}, {}};
  const auto in = indentListLines(reversed, false);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->text, QStringLiteral("     - a\n> q\n  \t1. b\n  - [ ] c\n  - d"));
  // Four list lines gain two spaces each. Offset 25 sits at the start of the last one and moves
  // with its text, 25 + 8 = 33, while 5 has one insertion before it and becomes 7. Direction,
  // affinity and the flag come through unchanged.
  EXPECT_EQ(in->selection, (TextSelection{33, 7, TextAffinity::upstream, true}));

  // A selection ending on a line break leaves the next line out.
  const auto one = indentListLines({QStringLiteral("- a\n- b"), {0, 3}, {}}, false);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, QStringLiteral("  - a\n- b"));
  // An offset inside removed indent moves to the line start.
  const auto inside = indentListLines(caretAt("  - a", 1), true);
  ASSERT_TRUE(inside);
  // Two characters go but the caret had only one before it, so it stops at 0 instead of going to
  // -1.
  EXPECT_EQ(describe(*inside), QStringLiteral("- a @0:0"));
}

TEST(MarkdownRules, TogglingByLine) {
  // The lines start at 0, 2, 12 and 20, the last being the empty one after the final break. Offset
  // 6 is the opening bracket of the first checkbox, and 13 is the space after the hyphen of the
  // second.
  const QString text = QStringLiteral("x\n  - [X] a\n- [ ] b\n");
  // Unticking accepts the capital X; ticking, as in the next check, writes a small one.
  EXPECT_EQ(toggleCheckboxLine(text, 1), QStringLiteral("x\n  - [ ] a\n- [ ] b\n"));
  EXPECT_EQ(toggleCheckboxLine(text, 2), QStringLiteral("x\n  - [X] a\n- [x] b\n"));
  EXPECT_EQ(toggleCheckboxLine(text, 0), std::nullopt);
  EXPECT_EQ(toggleCheckboxLine(text, 3), std::nullopt);
  EXPECT_EQ(toggleCheckboxLine(text, 4), std::nullopt);
  EXPECT_EQ(toggleCheckboxLine(text, -1), std::nullopt);
  EXPECT_EQ(toggleCheckboxAt(text, 6), QStringLiteral("x\n  - [ ] a\n- [ ] b\n"));
  EXPECT_EQ(toggleCheckboxAt(text, 13), std::nullopt);  // the second line's content
  EXPECT_EQ(toggleCheckboxAt(text, 99), std::nullopt);
}

TEST(MarkdownRules, SelectionTrimKeepsDirectionAndRejectsOthers) {
  const QString text = QStringLiteral("ab\ncd\n");
  // Only the end behind the break moves, 3 to 2; it is the base here, so the selection still runs
  // backwards.
  EXPECT_EQ(selectionWithoutTrailingNewline(text, {3, 1, TextAffinity::upstream, true}),
            (TextSelection{2, 1, TextAffinity::upstream, true}));
  EXPECT_EQ(selectionWithoutTrailingNewline(text, {0, 6}), std::nullopt);  // two breaks
  EXPECT_EQ(selectionWithoutTrailingNewline(text, {0, 2}), std::nullopt);
  EXPECT_EQ(selectionWithoutTrailingNewline(text, {2, 2}), std::nullopt);
  // The extent lies past the end of the six-character text.
  EXPECT_EQ(selectionWithoutTrailingNewline(text, {5, 9}), std::nullopt);
  EXPECT_EQ(selectionWithoutTrailingNewline(QStringLiteral("\n"), {0, 1}),
            TextSelection::collapsed(0, TextAffinity::upstream));
}

TEST(MarkdownRules, PreviewPrefixes) {
  // Markers become symbols, the number is written back without its zeros, and indents and line
  // breaks stay, including the final break.
  EXPECT_EQ(markdownPreview(QString::fromUtf8("  - a\n007. b\n> $x$\n  plain *i*\n- [ ] c\n")),
            QString::fromUtf8("  • a\n7. b\n▎ x\n  plain i\n☐ c\n"));
}

// Random and truncated notes through every rule: none may crash, hang or
// hand back offsets outside its text.
TEST(MarkdownRules, SurvivesRandomInput) {
  // The fixed seed makes a failing round come back on the next run.
  QRandomGenerator rng(20261214);
  QStringList pieces =
      QStringLiteral("*|**|$|$$|\n|- |- [x] |12. |# |> | |\t|a|\"|\r|\\frac{").split(u'|');
  // Half surrogate pairs, a null character and a line separator, which text cut at arbitrary
  // offsets can hold.
  pieces << QString(QChar(0xD800)) << QString(QChar(0xDC00)) << QString(QChar(0))
         << QString(QChar(0x2028));
  for (int round = 0; round < 3000; ++round) {
    // Every hundredth round is far longer, so a rule whose cost grows steeply with length shows up
    // as a hang.
    const int count = round % 100 == 0 ? 20000 : int(rng.bounded(40));
    const QString text = test::randomTruncatedText(rng, pieces, count);
    const int n = int(text.size());
    // The upper bound is exclusive, so n + 1 lets an offset sit at the very end. a may be larger
    // than b, which gives backward selections too.
    const int a = int(rng.bounded(n + 1));
    const int b = int(rng.bounded(n + 1));

    for (const QString& l : text.split(u'\n')) {
      const MdLine md = classifyLine(l);
      ASSERT_LE(md.prefixEnd, l.size());
      int last = -1;
      for (const MdElement& e : inlineElements(l)) {
        ASSERT_LT(last, e.start);
        ASSERT_LE(e.end, l.size());
        // Keeps the last offset covered, so the next element has to start at or after the previous
        // end: elements come in order and do not overlap. Starting from -1 admits one at offset 0.
        last = e.end - 1;
      }
    }
    (void)markdownPreview(text);
    (void)toggleCheckboxAt(text, a);
    (void)toggleCheckboxLine(text, int(rng.bounded(5)));
    if (const auto s = selectionWithoutTrailingNewline(text, {a, b})) {
      ASSERT_LE(s->end(), n);
    }
    if (const auto v = indentListLines({text, {a, b}, {}}, rng.bounded(2) == 1)) {
      ASSERT_LE(v->selection.end(), v->text.size());
    }
    QString typedText = text;
    // One character goes in at a while the old selection may be a whole range, so the formatters
    // also meet edits that no real keystroke produces.
    typedText.insert(a, pieces[rng.bounded(int(pieces.size()))].left(1));
    const TextFieldValue after = typed({text, {a, b}, {}}, caretAt(typedText, a + 1));
    ASSERT_LE(after.selection.end(), after.text.size());
    QString deleted = text;
    // With the caret at 0 there is nothing to delete, and the rule gets two equal values.
    if (a > 0) deleted.remove(a - 1, 1);
    (void)autoPairOnInput(caretAt(text, a), caretAt(deleted, std::max(0, a - 1)));
  }
}
