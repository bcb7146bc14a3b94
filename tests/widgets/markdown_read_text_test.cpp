/*
 * Builds MarkdownReadText views from short notes and checks the widgets they make: one layout row
 * for a line of text, then a closing stretch. Clicks are sent to the child widgets, and what comes
 * back through the toggle handler or the link opener is collected in lists and compared. Later
 * tests call setText and compare row pointers, to see which rows survive an edit, or put a long
 * note in a scroll area, to see which rows are visible. The last test drives RowColumn directly,
 * with rows that count their measurements.
 */
#include "widgets/markdown/markdown_read_text.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "widgets/markdown/markdown_checkbox.h"
#include "widgets/markdown/row_column.h"

using namespace lumenfold;

namespace {

// The sizes expected below derive from these 20 px: a box is 20 × 1.35 = 27 high, a second-level
// title 20 × 1.15 = 23. Setting pixels instead of points keeps them independent of the screen's
// resolution.
QFont baseFont() {
  QFont font;
  font.setPixelSize(20);
  return font;
}

// The views of the note's lines, in order, whatever widget holds them.
template <typename T>
QList<T*> all(const QWidget& view) {
  // Searches the whole tree below the view, so texts and boxes nested inside a row are found too.
  return view.findChildren<T*>();
}

void showAt(QWidget& view, int width = 480) {
  // Takes the height the view asks for at this width, so that the last lines also lie inside it
  // for clicks and pictures.
  view.resize(width, view.heightForWidth(width));
  view.show();
  // A failed ASSERT returns from this helper alone and needs a void function; the calling test
  // goes on.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// The pictures are for looking at; the tests here compare nothing with them.
QString savedGrab(QWidget& view, const QString& name) {
  const QString path = QDir::temp().filePath(name);
  view.grab().save(path);
  return path;
}

}  // namespace

TEST(MarkdownReadText, TickingABoxHandsBackTheToggledLine) {
  QStringList changes;
  MarkdownReadText view(QStringLiteral("list\n- [x] done\n  - [ ] next"), baseFont(),
                        [&](const QString& text) { changes << text; });
  showAt(view);
  const auto boxes = all<MarkdownCheckbox>(view);
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0]->checkBox()->isChecked());
  EXPECT_TRUE(boxes[0]->checkBox()->isEnabled());
  EXPECT_EQ(boxes[0]->height(), 27);  // 20 px × 1.35
  EXPECT_EQ(boxes[0]->width(), 27 + 6);

  QTest::mouseClick(boxes[0], Qt::LeftButton, {}, QPoint(2, 2));
  // x is 32, past the first 27 px, so the 6 px strip on the right must react like the box itself.
  QTest::mouseClick(boxes[1], Qt::LeftButton, {}, QPoint(boxes[1]->width() - 1, 5));
  // Both results start from the text the view was given: the second still has "done" ticked,
  // because the first click did not change the view.
  EXPECT_EQ(changes, (QStringList{QStringLiteral("list\n- [ ] done\n  - [ ] next"),
                                  QStringLiteral("list\n- [x] done\n  - [x] next")}));
  // The view keeps showing its text until it is given a new one.
  EXPECT_EQ(view.text(), QStringLiteral("list\n- [x] done\n  - [ ] next"));

  view.setText(changes.first());
  // Rows dropped through deleteLater would remain children, and be counted below, until their
  // deferred deletion has run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(all<MarkdownCheckbox>(view).size(), 2);
  EXPECT_FALSE(all<MarkdownCheckbox>(view)[0]->checkBox()->isChecked());
}

TEST(MarkdownReadText, WithoutAHandlerTheBoxIsDisabled) {
  MarkdownReadText view(QStringLiteral("- [ ] a"), baseFont());
  showAt(view);
  const auto boxes = all<MarkdownCheckbox>(view);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_FALSE(boxes[0]->checkBox()->isEnabled());
  // The click goes to the outer widget, not to the inner check box whose state was just tested.
  QTest::mouseClick(boxes[0], Qt::LeftButton);  // nothing to call, nothing breaks
}

TEST(MarkdownReadText, ALinkInParenthesesOpensWithoutTheParenthesis) {
  QList<QUrl> opened;
  // Both addresses share one line and so one LinkableText. The second has no scheme and mixed
  // case, and must open as https with a lower-case host.
  MarkdownReadText view(QStringLiteral("(see https://example.com/a) and WWW.Example.org"),
                        baseFont());
  view.setLinkOpener([&](const QUrl& url) { opened << url; });
  showAt(view, 900);
  const auto texts = all<LinkableText>(view);
  ASSERT_EQ(texts.size(), 1);
  // An area pairs an index into runs() with a rectangle in the widget's own coordinates, which
  // serves as the click target below.
  const auto areas = texts[0]->linkAreas();
  ASSERT_EQ(areas.size(), 2);
  // The closing parenthesis is part of the underlined run.
  EXPECT_EQ(texts[0]->runs()[areas[0].first].text, QStringLiteral("https://example.com/a)"));
  EXPECT_TRUE(texts[0]->runs()[areas[0].first].style.font.underline());

  QTest::mouseClick(texts[0], Qt::LeftButton, {}, areas[0].second.center().toPoint());
  QTest::mouseClick(texts[0], Qt::LeftButton, {}, areas[1].second.center().toPoint());
  QTest::mouseClick(texts[0], Qt::LeftButton, {}, QPoint(2, 2));  // plain text
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/a")),
                                 QUrl(QStringLiteral("https://www.example.org"))}));
  savedGrab(view, QStringLiteral("markdown_links.png"));
}

TEST(MarkdownReadText, AddressesTakeTheWholeLineUnmarked) {
  // The address in the first line switches off its marks: the asterisks stay, both inside the link
  // and after it. The second line has no address, so its asterisks turn into a bold run.
  MarkdownReadText view(QStringLiteral("https://a.b/**x** and **y**\n**bold** text"), baseFont());
  // The view is not shown here; the runs exist as soon as it is constructed.
  const auto links = all<LinkableText>(view);
  ASSERT_EQ(links.size(), 1);
  QStringList runs;
  for (const InlineRun& r : links[0]->runs()) runs << r.text;
  EXPECT_EQ(runs, (QStringList{QStringLiteral("https://a.b/**x**"), QStringLiteral(" and **y**")}));

  const auto texts = all<InlineText>(view);
  const InlineText* bold = texts.last();
  ASSERT_EQ(bold->runs().size(), 2);
  EXPECT_EQ(bold->runs()[0].text, QStringLiteral("bold"));
  EXPECT_EQ(bold->runs()[0].style.font.weight(), QFont::Bold);
  EXPECT_EQ(bold->runs()[1].text, QStringLiteral(" text"));
}

TEST(MarkdownReadText, FormulasAreTypesetOrShownAsTheirSource) {
  MarkdownReadText view(
      QStringLiteral("half: $\\frac{1}{2}$ and $\\frac{1}{$ stays\n"
                     "$$\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}$$ or $\\sqrt[3]{x^2+y_1}$, "
                     "$\\alpha \\leq \\left(\\frac{a}{b}\\right)$"),
      baseFont());
  showAt(view, 700);
  // One text for each line. The second, with the display formula, the root and the brackets, is
  // not inspected further but appears in the saved picture.
  const auto texts = all<InlineText>(view);
  ASSERT_EQ(texts.size(), 2);
  const auto& runs = texts[0]->runs();
  ASSERT_EQ(runs.size(), 5);
  EXPECT_EQ(runs[0].text, QStringLiteral("half: "));
  ASSERT_TRUE(runs[1].formula);
  // The ASSERT above must come first, since an unset formula cannot be dereferenced.
  const TexBox& fraction = *runs[1].formula;
  ASSERT_EQ(fraction.rules.size(), 1);
  ASSERT_EQ(fraction.glyphs.size(), 2);
  // The numerator stands above the bar and the denominator below it, both
  // centred over it, and the bar sits above the baseline.
  const QRectF bar = fraction.rules[0];
  // y grows downwards with the baseline at 0, so a smaller value is higher and a negative one lies
  // above the baseline.
  EXPECT_LT(fraction.glyphs[0].position.y(), bar.top());
  EXPECT_GT(fraction.glyphs[1].position.y(), bar.bottom());
  EXPECT_LT(bar.bottom(), 0);
  EXPECT_GT(fraction.depth, 0);
  EXPECT_FALSE(runs[2].formula);
  EXPECT_EQ(runs[2].text, QStringLiteral(" and "));
  // The unclosed brace makes this formula unreadable, so the run shows its source, dollar signs
  // included, and the rest of the line carries on as text.
  EXPECT_FALSE(runs[3].formula);
  EXPECT_EQ(runs[3].text, QStringLiteral("$\\frac{1}{$"));
  EXPECT_EQ(runs[4].text, QStringLiteral(" stays"));
  savedGrab(view, QStringLiteral("markdown_math.png"));
}

TEST(MarkdownReadText, LineKinds) {
  MarkdownReadText view(QStringLiteral("  - item\n12. step\n## Title\n###### Tiny\n> quoted\n"
                                       "- [x] done\nplain *it* **b**\n\tindented\n"),
                        baseFont(), [](const QString&) {});
  showAt(view);
  // Nine lines (the trailing break gives an empty one) and the closing stretch.
  ASSERT_EQ(view.layout()->count(), 10);
  QStringList shown;
  for (const InlineText* t : all<InlineText>(view)) {
    QString line;
    for (const InlineRun& r : t->runs()) line += r.text;
    shown << line;
  }
  // Nine lines give thirteen texts because indent, marker and content are separate widgets: "  -
  // item" makes three, "12. step" and the tabbed line two each, the other six lines one each. The
  // check box of "done" is no InlineText and does not appear.
  EXPECT_EQ(shown, (QStringList{"  ", "• ", "item", "12. ", "step", "Title", "Tiny", "quoted",
                                "done", "plain it b", "\t", "indented", ""}));
  const auto texts = all<InlineText>(view);
  EXPECT_EQ(texts[0]->runs()[0].style.font.letterSpacing(), 8.0);
  EXPECT_EQ(texts[1]->runs()[0].style.color, TextColorRole::primary);
  EXPECT_EQ(texts[3]->runs()[0].style.color, TextColorRole::primary);
  const MarkdownTextStyle title = texts[5]->runs()[0].style;
  EXPECT_EQ(title.font.pixelSize(), 23);  // 20 × 1.15
  EXPECT_EQ(title.font.weight(), QFont::Bold);
  EXPECT_EQ(title.color, TextColorRole::onSurface);
  // Six hashes keep the base size of 20 px and stand out by colour role instead.
  const MarkdownTextStyle tiny = texts[6]->runs()[0].style;
  EXPECT_EQ(tiny.font.pixelSize(), 20);
  EXPECT_EQ(tiny.color, TextColorRole::onSurfaceVariant);
  EXPECT_EQ(texts[7]->runs()[0].style.color, TextColorRole::onSurfaceVariant);
  const MarkdownTextStyle done = texts[8]->runs()[0].style;
  EXPECT_TRUE(done.font.strikeOut());
  EXPECT_EQ(done.color, TextColorRole::onSurfaceVariant);
  EXPECT_TRUE(texts[9]->runs()[1].style.font.italic());
  savedGrab(view, QStringLiteral("markdown_lines.png"));
}

TEST(MarkdownReadText, AnEmptyNoteIsOneEmptyLine) {
  MarkdownReadText view(QString(), baseFont());
  EXPECT_EQ(view.layout()->count(), 2);  // one line and the stretch
  // Even without text the line takes up more than the font's 20 px, so an empty note does not
  // collapse.
  EXPECT_GT(view.heightForWidth(200), 20);
}

namespace {

// The text each row shows, in the order of the note's lines.
QStringList rowTexts(const MarkdownReadText& view) {
  QStringList out;
  // The last layout item is the stretch, which has no widget, so the loop stops one short of it.
  for (int i = 0; i + 1 < view.layout()->count(); ++i) {
    QWidget* row = view.layout()->itemAt(i)->widget();
    QList<InlineText*> texts = row->findChildren<InlineText*>();
    // A plain line's row can be an InlineText itself, and findChildren does not return the object
    // it is called on.
    if (auto* self = qobject_cast<InlineText*>(row)) texts.prepend(self);
    QString line;
    for (const InlineText* t : texts) {
      for (const InlineRun& r : t->runs()) line += r.text;
    }
    out << line;
  }
  return out;
}

}  // namespace

TEST(MarkdownReadText, AnEditRebuildsOnlyTheLinesItChanged) {
  struct Case {
    const char* name;
    QString before;
    QString after;
    int keptRows;  // rows that must be the same widgets after the edit
  };
  const QString base = QStringLiteral("a\n- b\nc\nd\ne");
  // The counts come from the line lists. Inserting "new" keeps all five old rows, while a break
  // typed after "e" keeps four: the last line's row is rebuilt once a line follows it.
  const QList<Case> cases = {
      {"one line typed into", base, QStringLiteral("a\n- bx\nc\nd\ne"), 4},
      {"a line inserted", base, QStringLiteral("a\n- b\nnew\nc\nd\ne"), 5},
      {"a line removed", base, QStringLiteral("a\n- b\nd\ne"), 4},
      {"a line break typed", base, QStringLiteral("a\n- b\nc\nd\ne\n"), 4},
      {"the first line changed", base, QStringLiteral("x\n- b\nc\nd\ne"), 4},
      {"the last line grown", base, QStringLiteral("a\n- b\nc\nd\nee"), 4},
      {"a repeated line removed", QStringLiteral("a\na\na"), QStringLiteral("a\na"), 2},
      {"everything", base, QStringLiteral("1\n2"), 0},
      {"emptied", base, QString(), 0},
      {"from empty", QString(), base, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkdownReadText view(c.before, baseFont());
    QList<QWidget*> before;
    for (int i = 0; i + 1 < view.layout()->count(); ++i)
      before << view.layout()->itemAt(i)->widget();
    view.setText(c.after);
    // A view built from scratch is the reference: an edited view must show the same rows, however
    // few it rebuilt.
    const MarkdownReadText fresh(c.after, baseFont());
    EXPECT_EQ(rowTexts(view), rowTexts(fresh));
    int kept = 0;
    for (int i = 0; i + 1 < view.layout()->count(); ++i)
      kept += before.contains(view.layout()->itemAt(i)->widget());
    EXPECT_EQ(kept, c.keptRows);
  }
}

// A long note in a short window: rows far from the view stay hidden, a
// scroll brings its rows in, and a tap far down still toggles its own line.
TEST(MarkdownReadText, ALongNoteShowsWhatIsNearTheView) {
  QStringList lines;
  for (int i = 0; i < 2000; ++i) lines << QStringLiteral("- [ ] line %1").arg(i);
  QStringList changes;
  QScrollArea area;
  // The scroll area takes ownership in setWidget. It is declared after `changes`, so the view and
  // its handler are gone before the list they write to.
  auto* view = new MarkdownReadText(lines.join(u'\n'), baseFont(),
                                    [&](const QString& text) { changes << text; });
  area.setWidget(view);
  area.setWidgetResizable(true);
  area.resize(400, 600);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  QCoreApplication::processEvents();

  const auto shownRows = [&] {
    QList<int> shown;
    for (int i = 0; i + 1 < view->layout()->count(); ++i) {
      // isVisible tells whether a row is hidden, not whether it is scrolled out of sight, so rows
      // just outside the viewport count as well.
      if (view->layout()->itemAt(i)->widget()->isVisible()) shown << i;
    }
    return shown;
  };
  QList<int> shown = shownRows();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.first(), 0);
  // 600 px hold at most 30 rows of 20 px; 200 leaves room for a margin around the view.
  EXPECT_LT(shown.size(), 200) << "only rows near the view";
  EXPECT_GT(view->height(), 2000 * 20) << "yet the view is as tall as the whole note";

  area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
  QCoreApplication::processEvents();
  shown = shownRows();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_GT(shown.first(), 500);
  EXPECT_LT(shown.last(), 1500);
  // The row in the middle of the viewport stands where the scroll put it.
  QWidget* middle = view->childAt(10, area.verticalScrollBar()->value() + 300);
  ASSERT_NE(middle, nullptr);
  auto* box = middle->parentWidget()->findChild<MarkdownCheckbox*>();
  ASSERT_NE(box, nullptr);
  const QPoint inView = box->mapTo(area.viewport(), QPoint(2, 2));
  EXPECT_TRUE(area.viewport()->rect().contains(inView));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(changes.size(), 1);
  // The note holds a single "[x]", so the line breaks before it give the zero-based line number,
  // which the line also carries in its text.
  const int toggled = int(changes[0].left(changes[0].indexOf(QStringLiteral("[x]"))).count(u'\n'));
  EXPECT_GT(toggled, 500);
  EXPECT_EQ(changes[0].split(u'\n')[toggled], QStringLiteral("- [x] line %1").arg(toggled));

  // The window grows: the rows of its new part come in.
  area.resize(400, 1400);
  QCoreApplication::processEvents();
  EXPECT_GT(shownRows().size(), shown.size());
}

namespace {

// A row that counts how often it is measured, wrapping to two lines below
// its natural width.
class CountedRow : public QWidget {
 public:
  CountedRow(int naturalWidth, int* measured) : natural_(naturalWidth), measured_(measured) {}
  QSize sizeHint() const override { return {natural_, 20}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Counts through a pointer, which a const method may do; the counter belongs to the test and
    // must outlive the row.
    ++*measured_;
    // A width equal to the natural one still fits on one line, matching the `natural > width` in
    // the height check below.
    return width < natural_ ? 40 : 20;
  }

 private:
  int natural_;
  int* measured_;
};

}  // namespace

// Typing into one line of a long note, which grows wider than any other
// line and at last wraps: each keystroke measures the new row alone.
TEST(MarkdownReadText, AGrowingLineCostsNoPassOverTheOtherRows) {
  int measured = 0;
  QScrollArea area;
  auto* host = new QWidget;
  auto* column = new RowColumn(host);
  QList<QWidget*> rows;
  for (int i = 0; i < 2000; ++i) rows << new CountedRow(100, &measured);
  // Position, number of rows taken out, new rows: this inserts all 2000 at the top.
  column->replaceRows(0, 0, rows);
  area.setWidget(host);
  area.setWidgetResizable(true);
  area.resize(400, 600);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  QCoreApplication::processEvents();
  const int width = host->width();
  ASSERT_EQ(host->height(), 2000 * 20);

  // Starts above the 100 px of the other rows, so the typed row is the widest from the first step,
  // and runs past the host's width so that it wraps near the end.
  for (int natural = 110; natural < width + 100; natural += 10) {
    SCOPED_TRACE(natural);
    measured = 0;
    QWidget* typed = column->row(1000);
    column->replaceRows(1000, 1, {new CountedRow(natural, &measured)});
    // replaceRows takes the old row out without deleting it, so the test does. The pointer had to
    // be fetched before the swap, as row(1000) is the new row afterwards.
    delete typed;
    QCoreApplication::processEvents();
    // One pass over the column would count about 2000, so 20 allows a few measurements of the new
    // row and no more.
    EXPECT_LT(measured, 20);
    EXPECT_EQ(host->height(), 1999 * 20 + (natural > width ? 40 : 20));
  }
}
