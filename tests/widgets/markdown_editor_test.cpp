// The live-styled note editor: formats per character as the caret moves,
// the stand-ins' clicks, the keys and input-method composing, the shell's
// trimming of drag selections, and the editor's cost beside a plain field.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include "support/test_support.h"
#include "widgets/kit/theme.h"
#include "widgets/markdown/markdown_editing_controller.h"
#include "widgets/markdown/markdown_editor_shell.h"
#include "widgets/markdown/tex_typesetter.h"
#include "widgets/snapshot.h"

using namespace lumenfold;

namespace {

// The header test's expected size of 23 pixels follows from this value.
constexpr int kFontSize = 20;

// Counts the lines it styles.
class CountingController : public MarkdownEditingController {
 public:
  using MarkdownEditingController::MarkdownEditingController;
  // Tests set this to zero just before an action, since building the rig already styles the whole
  // text.
  int styled = 0;

 protected:
  // Called once per line styled; it counts and then hands over to the real styling, so the
  // behaviour under test is unchanged.
  void highlightBlock(const QString& text) override {
    ++styled;
    MarkdownEditingController::highlightBlock(text);
  }
};

// An active window with the editor in its shell above a plain line edit, which is there to receive
// the focus when Tab leaves the editor. The window owns the widgets through its layout; the
// pointers here only refer to them.
struct EditorRig {
  explicit EditorRig(const QString& text, Brightness brightness = Brightness::Light)
      : theme(plannerTheme(0xff6750a4, brightness, false)) {
    window.setPalette(theme.palette());
    auto* column = new QVBoxLayout(&window);
    field = new QPlainTextEdit;
    QFont font;
    font.setPixelSize(kFontSize);
    field->setFont(font);
    controller = new CountingController(field, theme.colors);
    // The controller and the shell report into the same list, so a test expecting a single entry
    // also proves that an edit is not reported twice.
    controller->onChanged = [this](const QString& t) { changes << t; };
    controller->setFormatters(true);
    shell = new MarkdownEditorShell(controller, [this](const QString& t) { changes << t; }, field);
    column->addWidget(shell);
    next = new QLineEdit;
    column->addWidget(next);
    // Set after the controller is attached, so the text is styled from the start. Tests expect
    // `changes` to hold the user's edits alone, so this filling must not be reported.
    field->setPlainText(text);
    window.resize(480, 360);
    window.show();
    window.activateWindow();
    // Key and focus checks need an active window. EXPECT is used because gtest's ASSERT returns
    // from the function, which a constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QApplication::processEvents();
  }

  // The pointer's last event is past the window in which selections count
  // as its.
  void pointerWindowPasses() {
    // Fires the shell's timer by name instead of waiting. Without this, a selection made after a
    // click would still be treated as the pointer's.
    ASSERT_TRUE(test::fireTimer(*shell, QStringLiteral("pointerWindow"),
                                MarkdownEditorShell::kPointerWindow));
  }
  // The caret put at `offset` by keys alone: to the start, then rightwards.
  void caretTo(int offset) {
    // One press moves past one character, hidden markers and line breaks included. In "- [ ]
    // task\nnext", offset 13 is ten characters, the break and two more, so the caret stands after
    // "ne".
    QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < offset; ++i) QTest::keyClick(field, Qt::Key_Right);
  }

  // Reads the format from the block's layout, where the highlighter puts its formats; the
  // document's own character formats do not contain them.
  QTextCharFormat formatAt(int offset) const {
    const QTextBlock block = field->document()->findBlock(offset);
    // Ranges in a layout count from the start of their block, not of the document.
    const int at = offset - block.position();
    QTextCharFormat found;
    // There is no early exit, so where ranges overlap the last one decides. An offset no range
    // covers gives a default format.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
      if (r.start <= at && at < r.start + r.length) found = r.format;
    return found;
  }

  // One letter per character of [from, to): h hidden, s stand-in, then the
  // colour (f faint, a accent, v variant, m math, n none), upper case when
  // bold, i for italic without a colour, w for a widened indent.
  QString look(int from, int to) const {
    // Turns formats into letters, so that a whole line's styling can be compared as one string.
    // The order of the checks matters: transparent text is sorted out first, then the widened
    // indent, and only then the colours.
    const QColor primary = toQColor(theme.colors.primary);
    const QColor variant = toQColor(theme.colors.onSurfaceVariant);
    const QColor math = toQColor(theme.colors.tertiary);
    QString out;
    for (int i = from; i < to; ++i) {
      const QTextCharFormat f = formatAt(i);
      const QColor fg = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                                    : QColor();
      QChar c = u'n';
      if (fg.isValid() && fg.alpha() == 0) {
        c = f.intProperty(QTextFormat::FontPixelSize) == 1 ? u'h' : u's';
      } else if (f.fontLetterSpacing() == 8) {
        c = u'w';
      } else if (fg.isValid() && fg.rgb() == primary.rgb()) {
        c = u'a';
      } else if (fg.isValid() && fg.rgb() == variant.rgb()) {
        // rgb() leaves out the alpha, so faint and full text both match the variant colour and
        // only the alpha tells them apart.
        c = fg.alphaF() < 0.9 ? u'f' : u'v';
      } else if (fg.isValid() && fg.rgb() == math.rgb()) {
        c = u'm';
      } else if (f.fontItalic()) {
        c = u'i';
      }
      // Applied last, so bold shows on any letter: the hidden marker of a header reads "HHH".
      if (f.fontWeight() >= QFont::Bold) c = c.toUpper();
      out += c;
    }
    return out;
  }

  QString text() const { return field->toPlainText(); }

  Theme theme;
  QWidget window;
  QPlainTextEdit* field = nullptr;
  CountingController* controller = nullptr;
  MarkdownEditorShell* shell = nullptr;
  QLineEdit* next = nullptr;
  QStringList changes;
};

}  // namespace

TEST(MarkdownEditor, EachLineKindStylesPerCharacterAsTheCaretMoves) {
  // The line under test comes first; a caret of -1 stands on the second.
  struct Case {
    const char* line;
    int caret;
    // The selection is made with Shift and the right arrow, so it must end after the caret.
    int selectTo;  // a range from the caret, or -1
    const char* look;
  };
  const Case cases[] = {
      {"- item", -1, -1, "sannnn"},
      {"- item", 0, -1, "aannnn"},
      {"- item", 1, -1, "aannnn"},
      {"- item", 2, -1, "sannnn"},
      {"  - x", -1, -1, "wwsan"},
      {"12. step", -1, -1, "aaaannnn"},
      {"12. step", 3, -1, "aaaannnn"},
      {"- [ ] task", -1, -1, "hhhhhsnnnn"},
      {"- [ ] task", 3, -1, "vvvvvvnnnn"},
      {"- [ ] task", 4, -1, "vvvvvvnnnn"},
      {"- [ ] task", 5, -1, "hhhhhsnnnn"},
      {"- [x] done", -1, -1, "hhhhhsvvvv"},
      {"- [x] done", 0, -1, "aaaaaavvvv"},
      {"## Title", 8, -1, "FFFNNNNN"},
      {"## Title", 0, -1, "FFFNNNNN"},
      {"## Title", -1, -1, "HHHNNNNN"},
      {"## **x**", -1, -1, "HHHNNNNN"},
      {"> said", -1, -1, "hsvvvv"},
      {"> said", 1, -1, "ffvvvv"},
      {"a **b** c", 5, -1, "nnffNffnn"},
      {"a **b** c", 7, -1, "nnffNffnn"},
      {"a **b** c", 8, -1, "nnhhNhhnn"},
      {"a **b** c", 2, 7, "nnhhNhhnn"},
      {"an *it* c", -1, -1, "nnnhiihnn"},
      {"$x^2$", -1, -1, "hhhhs"},
      {"$x^2$", 2, -1, "fmmmf"},
      {"$\\frac{1}$", -1, -1, "mmmmmmmmmm"},
  };
  // A formula that cannot be typeset must stay readable as source in the math colour; if this one
  // could be typeset, the last case would test something else.
  ASSERT_FALSE(typesetTex(u"\\frac{1}", QFont(), false)) << "the last case needs a bad formula";
  for (const Case& c : cases) {
    const QString line = QString::fromUtf8(c.line);
    EditorRig rig(line + QStringLiteral("\nother"));
    if (c.caret < 0) {
      // A click on the second line, right of its end.
      const QRect second = rig.field->cursorRect(QTextCursor(rig.field->document()->lastBlock()));
      // Clicking right of the text puts the caret at the line's end: the first line, its break and
      // the five letters of "other", hence size plus 6.
      QTest::mouseClick(rig.field->viewport(), Qt::LeftButton, {},
                        QPoint(rig.field->viewport()->width() - 4, second.center().y()));
      ASSERT_EQ(rig.field->textCursor().position(), line.size() + 6) << c.line;
      rig.pointerWindowPasses();
    } else {
      rig.caretTo(c.caret);
      for (int i = c.caret; i < c.selectTo; ++i)
        QTest::keyClick(rig.field, Qt::Key_Right, Qt::ShiftModifier);
    }
    EXPECT_EQ(rig.look(0, line.size()), QString::fromUtf8(c.look))
        << c.line << " caret " << c.caret << " to " << c.selectTo;
    EXPECT_EQ(rig.text(), line + QStringLiteral("\nother")) << "styling never edits the text";
  }
}

TEST(MarkdownEditor, HeadersGrowAndStandInsKeepTheirRoom) {
  EditorRig rig(QStringLiteral("## Title\n- [ ] task\n> q\nx $x^2$\n- a"));
  QTest::keyClick(rig.field, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(rig.field, Qt::Key_Home);
  EXPECT_EQ(rig.formatAt(3).intProperty(QTextFormat::FontPixelSize), 23) << "1.15 × 20";
  const auto areas = rig.controller->standInAreas(rig.field->viewport()->rect());
  ASSERT_EQ(areas.size(), 3) << "box, bar and formula; the caret's line shows its hyphen";
  EXPECT_EQ(areas[0].standIn.kind, MarkdownStandIn::Kind::checkbox);
  EXPECT_NEAR(areas[0].cell.width(), 27 + 6, 1);
  EXPECT_EQ(areas[1].standIn.kind, MarkdownStandIn::Kind::quoteBar);
  EXPECT_NEAR(areas[1].cell.width(), 3 + 8, 1);
  ASSERT_EQ(areas[2].standIn.kind, MarkdownStandIn::Kind::formula);
  // The cell must be as wide as the typeset formula, or the text after it would overlap it or
  // leave a gap.
  EXPECT_NEAR(areas[2].cell.width(), areas[2].standIn.formula->width, 1);
  // The header's hidden marker takes no room: its title starts the line.
  const QRect start = rig.field->cursorRect(QTextCursor(rig.field->document()->firstBlock()));
  QTextCursor title(rig.field->document());
  // Position 3 lies just after "## ". The three hidden characters are one pixel in size, so
  // together they may take up to 3 pixels.
  title.setPosition(3);
  EXPECT_LE(rig.field->cursorRect(title).left() - start.left(), 3);
}

TEST(MarkdownEditor, ClickingTheBoxTicksItKeepsTheCaretAndReports) {
  EditorRig rig(QStringLiteral("- [ ] task\nnext"));
  // Puts the caret after "ne" on the second line, so the box's line shows its box and the caret
  // has a place to keep.
  rig.caretTo(13);
  const auto areas = rig.controller->standInAreas(rig.field->viewport()->rect());
  ASSERT_EQ(areas.size(), 1);
  const QPoint box = areas[0].cell.center().toPoint();
  // Aims a little above the text's baseline, where the box is drawn, rather than at the middle of
  // the cell's height.
  QTest::mouseClick(rig.field->viewport(), Qt::LeftButton, {}, QPoint(box.x(), int(areas[0].baseline) - 4));
  EXPECT_EQ(rig.text(), QStringLiteral("- [x] task\nnext"));
  EXPECT_EQ(rig.changes, QStringList{rig.text()});
  // Ticking replaces one character with another, so the text keeps its length and offset 13 still
  // means the same place.
  EXPECT_EQ(rig.field->textCursor().position(), 13);
  EXPECT_FALSE(rig.field->textCursor().hasSelection());
  // The ticked line is styled anew.
  EXPECT_EQ(rig.look(6, 10), QStringLiteral("vvvv"));
  EXPECT_TRUE(rig.formatAt(7).fontStrikeOut());
}

// Walks one list line through its keys, each step building on the text the last one left: Tab
// indents by two spaces, Shift+Tab takes them back, Return starts a new bullet, and a typed star
// gets a twin.
TEST(MarkdownEditor, KeysIndentContinueAndPair) {
  EditorRig rig(QStringLiteral("- a\nplain"));
  rig.caretTo(3);
  QTest::keyClick(rig.field, Qt::Key_Tab);
  EXPECT_EQ(rig.text(), QStringLiteral("  - a\nplain"));
  EXPECT_EQ(rig.changes, QStringList{rig.text()});
  EXPECT_TRUE(rig.field->hasFocus());
  // Qt reports Shift+Tab as its own key, Key_Backtab, so that is what has to be sent.
  QTest::keyClick(rig.field, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(rig.text(), QStringLiteral("- a\nplain"));

  QTest::keyClick(rig.field, Qt::Key_Return);
  EXPECT_EQ(rig.text(), QStringLiteral("- a\n- \nplain"));
  QTest::keyClicks(rig.field, QStringLiteral("b *"));
  EXPECT_EQ(rig.text(), QStringLiteral("- a\n- b **\nplain"));
  // The caret stands between the two stars: four characters for "- a" and its break, then five for
  // "- b *".
  EXPECT_EQ(rig.field->textCursor().position(), 9);
  // An undo takes the typed star together with its twin.
  rig.field->undo();
  EXPECT_FALSE(rig.text().contains(u'*')) << rig.text().toStdString();
  // How much more than the stars the undo takes is left open, so the text is kept as found and
  // compared after the Tab.
  const QString undone = rig.text();

  // On a plain line Tab moves the focus on.
  QTest::keyClick(rig.field, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(rig.field, Qt::Key_Tab);
  EXPECT_EQ(rig.text(), undone);
  EXPECT_TRUE(rig.next->hasFocus());
}

TEST(MarkdownEditor, ComposingShowsPlainTextUntilCommitted) {
  EditorRig rig(QStringLiteral("- a **b**"));
  rig.caretTo(9);
  EXPECT_EQ(rig.look(0, 9), QStringLiteral("sannffNff"));
  // Text being composed is not yet part of the document, so the line keeps its nine characters
  // while its styling is dropped.
  QInputMethodEvent compose(QStringLiteral("ka"), {});
  QApplication::sendEvent(rig.field, &compose);
  EXPECT_EQ(rig.look(0, 9), QStringLiteral("nnnnnnnnn"));
  // An event with a commit string and no composing text ends the composition. The caret then
  // stands at 10, past the closing stars, so these are hidden again.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("か"));
  QApplication::sendEvent(rig.field, &commit);
  EXPECT_EQ(rig.text(), QStringLiteral("- a **b**か"));
  EXPECT_EQ(rig.look(0, 9), QStringLiteral("sannhhNhh"));
}

// With both switches off, a star gets no twin and Return adds a bare line break without a new
// hyphen.
TEST(MarkdownEditor, WithTheStylingOffTheTextIsPlainAndUnformatted) {
  EditorRig rig(QStringLiteral("- a **b**"));
  rig.controller->setLiveStyling(false);
  rig.controller->setFormatters(false);
  rig.caretTo(9);
  QTest::keyClicks(rig.field, QStringLiteral(" *"));
  QTest::keyClick(rig.field, Qt::Key_Return);
  EXPECT_EQ(rig.text(), QStringLiteral("- a **b** *\n"));
  EXPECT_EQ(rig.look(0, 11), QStringLiteral("nnnnnnnnnnn"));
  EXPECT_TRUE(rig.controller->standInAreas(rig.field->viewport()->rect()).isEmpty());
}

// The break sits between offsets 10 and 11. A drag that stays on the first line must end at 10
// even if the field reports 11, or deleting the selection would join the two lines.
TEST(MarkdownEditor, AMouseDragStopsBeforeTheBreakAShiftDownSelectionDoesNot) {
  EditorRig rig(QStringLiteral("first line\nsecond"));
  QWidget* viewport = rig.field->viewport();
  QTextCursor at(rig.field->document());
  at.setPosition(3);
  const QRect mid = rig.field->cursorRect(at);
  // Pressed mid-line, then dragged past the line's end while the field
  // reports a selection through the break, as a platform may do.
  QTest::mousePress(viewport, Qt::LeftButton, {}, mid.center());
  QTest::mouseMove(viewport, QPoint(viewport->width() - 4, mid.center().y()));
  // Builds the selection a platform might report, with the anchor at 3 and the end at 11, and
  // hands it to the field while the button is still down.
  QTextCursor through = rig.field->textCursor();
  through.setPosition(3);
  through.setPosition(11, QTextCursor::KeepAnchor);
  rig.field->setTextCursor(through);
  EXPECT_EQ(rig.field->textCursor().selectionEnd(), 10) << "trimmed before the break";
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 4, mid.center().y()));
  EXPECT_EQ(rig.field->textCursor().anchor(), 3);
  EXPECT_EQ(rig.field->textCursor().position(), 10);

  // With the pointer really at the next line's start, the break stays.
  QTest::mousePress(viewport, Qt::LeftButton, {}, mid.center());
  at.setPosition(11);
  // One pixel to the right of the caret at offset 11, so the pointer is truly on the second line.
  const QPoint nextStart = rig.field->cursorRect(at).center() + QPoint(1, 0);
  QTest::mouseMove(viewport, nextStart);
  rig.field->setTextCursor(through);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, nextStart);
  EXPECT_EQ(rig.field->textCursor().selectionEnd(), 11);

  // Without this the key selection below would still count as the pointer's and could be trimmed.
  rig.pointerWindowPasses();
  rig.caretTo(0);
  QTest::keyClick(rig.field, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(rig.field->textCursor().selectionEnd(), 11) << "keys keep the break";
}

// With 2000 lines, restyling the whole note on each caret move would be slow. The first Down
// brings the caret to a settled place; the counter is then zeroed before each measured key.
TEST(MarkdownEditor, ACaretMoveRestylesOnlyTheLinesItLeavesAndEnters) {
  QStringList lines;
  for (int i = 0; i < 2000; ++i)
    lines << (i % 4 == 0 ? QStringLiteral("- [ ] item %1 **bold**").arg(i)
                         : QStringLiteral("line %1 with $x^2$").arg(i));
  EditorRig rig(lines.join(u'\n'));
  rig.caretTo(0);
  QTest::keyClick(rig.field, Qt::Key_Down);
  rig.controller->styled = 0;
  QTest::keyClick(rig.field, Qt::Key_Down);
  // One for the line left, whose markers are hidden again, and one for the line entered.
  EXPECT_EQ(rig.controller->styled, 2);
  rig.controller->styled = 0;
  QTest::keyClick(rig.field, Qt::Key_Right);
  EXPECT_EQ(rig.controller->styled, 1) << "a move within a line styles that line";
  rig.controller->styled = 0;
  QTest::keyClick(rig.field, Qt::Key_A);
  EXPECT_EQ(rig.controller->styled, 1) << "a keystroke styles its own line once";
}

// Times the same keys in the styled editor and in a plain field and compares the totals. A ratio,
// unlike a limit in milliseconds, does not depend on how fast the machine is.
TEST(MarkdownEditor, TypingCostsAtMostThreeTimesAPlainField) {
  QStringList lines;
  for (int i = 0; i < 2000; ++i) {
    switch (i % 5) {
      case 0: lines << QStringLiteral("- [ ] task %1 with **bold** words").arg(i); break;
      case 1: lines << QStringLiteral("## Header %1").arg(i); break;
      case 2: lines << QStringLiteral("plain text of line %1 and $x^2$").arg(i); break;
      case 3: lines << QStringLiteral("  - bullet %1 *it*").arg(i); break;
      default: lines << QStringLiteral("> quoted %1").arg(i); break;
    }
  }
  const QString note = lines.join(u'\n');
  EditorRig styled(note);
  QWidget plainWindow;
  // Palette, font, text and window size all match the rig, so the difference in time comes from
  // the styling and its shell.
  plainWindow.setPalette(styled.theme.palette());
  auto* plain = new QPlainTextEdit(&plainWindow);
  plain->setFont(styled.field->font());
  plain->setPlainText(note);
  plainWindow.resize(styled.window.size());
  plainWindow.show();
  // An unexposed window is not painted, which would make the plain field look cheaper than it is.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plainWindow));
  const int middle = int(note.size() / 2);
  for (QPlainTextEdit* field : {styled.field, plain}) {
    QTextCursor c = field->textCursor();
    c.setPosition(middle);
    field->setTextCursor(c);
    field->setFocus();
  }
  // Processing events inside the timed span counts the repaint and other work the key sets off,
  // not just the insertion.
  const auto type = [](QPlainTextEdit* field, char ch) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, ch);
    QApplication::processEvents();
    return timer.nsecsElapsed();
  };
  const auto total = [](const std::vector<qint64>& keys) {
    return std::accumulate(keys.begin(), keys.end(), qint64(0));
  };
  const QByteArray typed = "the quick brown fox jumps over the lazy dog and keeps on going ";
  // The best of a few rounds: the machine's load may change within one.
  double ratio = std::numeric_limits<double>::max();
  // The ratio starts at the largest double, so the first round runs in any case; later rounds run
  // only while the best ratio is above 3.
  for (int round = 0; round < 3 && ratio > 3.0; ++round) {
    std::vector<qint64> styledKeys;
    std::vector<qint64> plainKeys;
    for (int i = 0; i < 200; ++i) {
      const char ch = typed[i % typed.size()];
      // The two fields take turns key by key, so a passing load on the machine falls on both about
      // equally.
      styledKeys.push_back(type(styled.field, ch));
      plainKeys.push_back(type(plain, ch));
    }
    const qint64 styledCost = total(styledKeys);
    const qint64 plainCost = total(plainKeys);
    ratio = std::min(ratio, double(styledCost) / double(plainCost));
    std::printf("typing 200 keys: styled %.2f ms, plain %.2f ms, ratio %.2f\n",
                styledCost / 1e6, plainCost / 1e6, double(styledCost) / double(plainCost));
  }
  EXPECT_LE(ratio, 3.0);
}

// Saves pictures to look at and checks nothing about them. Each mode shows the note with the caret
// in different places, since that decides which markers appear as source.
TEST(MarkdownEditor, Pictures) {
  const QString note = QStringLiteral(
      "## Plan for the week\n"
      "Some **bold** and *italic* words, and $\\frac{1}{2}$ inline\n"
      "- a bullet\n"
      "  - a nested one\n"
      "3. ordered step\n"
      "- [ ] open box\n"
      "- [x] ticked box\n"
      "> a quoted line\n"
      "$$\\sum_{i=1}^{n} i^2$$");
  for (Brightness b : {Brightness::Light, Brightness::Dark}) {
    const QString mode = b == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    EditorRig rig(note, b);
    rig.window.resize(520, 420);
    rig.caretTo(0);
    QTest::keyClick(rig.field, Qt::Key_End, Qt::ControlModifier);
    // One step back from the end puts the caret inside the closing dollar signs, so the last
    // formula shows its source.
    QTest::keyClick(rig.field, Qt::Key_Left);
    test::saveSnapshot(rig.window.grab().toImage(), QStringLiteral("md_editor_caret_end_") + mode);
    // Off: the caret on the line after the text.
    QTest::keyClick(rig.field, Qt::Key_End, Qt::ControlModifier);
    // Adds an empty last line for the caret, so every line of the note is drawn in its finished
    // form.
    QTest::keyClick(rig.field, Qt::Key_Return);
    test::saveSnapshot(rig.window.grab().toImage(), QStringLiteral("md_editor_caret_off_") + mode);
    // Header, inline styles, bullet, open box and quote, counted from 0.
    for (int line : {0, 1, 2, 5, 7}) {
      QTextCursor c(rig.field->document()->findBlockByNumber(line));
      // One character before the line's end, so the caret is inside the line's text and not on its
      // marker.
      c.movePosition(QTextCursor::EndOfBlock);
      c.movePosition(QTextCursor::Left);
      rig.field->setTextCursor(c);
      test::saveSnapshot(rig.window.grab().toImage(),
                         QStringLiteral("md_editor_caret_line%1_").arg(line) + mode);
    }
  }
}
