#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextLayout>
#include <functional>
#include <optional>

#include "util/color_scheme.h"
#include "util/markdown/markdown_rules.h"
#include "widgets/markdown/tex_typesetter.h"

class QPlainTextEdit;
class QPainter;

namespace lumenfold {

// The minimum line box of a note in markdown mode: a line whose characters
// are all hidden keeps the height of the note's font. Not forced, so larger
// headers and formulas still grow their lines.
struct MarkdownStrut {
  QString family;
  qreal pixelSize = 14;
  int weight = QFont::Normal;
  bool forceStrutHeight = false;

  QFont font() const;
  bool operator==(const MarkdownStrut&) const = default;
};

MarkdownStrut markdownStrut(const QFont& style);

// What the viewport paints over one character of a line: the character
// itself is transparent and its format reserves this drawing's room.
struct MarkdownStandIn {
  enum class Kind { bullet, checkbox, quoteBar, formula };
  Kind kind = Kind::bullet;
  int offset = 0;  // in the line
  bool ticked = false;
  qreal fontSize = 14;
  QColor color;  // invalid: the field's text colour
  std::optional<TexBox> formula;
};

// One line's styling: formats over its characters (exactly one character
// per code unit of the text) and the drawings laid over stand-ins.
struct MarkdownLineSpan {
  QList<QTextLayout::FormatRange> formats;
  QList<MarkdownStandIn> standIns;
};

// The styling of a note being typed. The field's document holds the note's
// text unchanged, so a caret position is a text offset; markers shrink to
// nothing or give way to drawings except where the selection touches them.
// Only the edited line and the lines the old and new selection touch are
// styled again.
class MarkdownEditingController : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  using ChangeHandler = std::function<void(const QString&)>;

  MarkdownEditingController(QPlainTextEdit* field, const ColorScheme& colors);
  ~MarkdownEditingController() override;

  QPlainTextEdit* field() const { return field_; }

  bool liveStyling() const { return liveStyling_; }
  void setLiveStyling(bool on);
  // Called after the controller ticks a box.
  ChangeHandler onChanged;

  void setColors(const ColorScheme& colors);
  void setStrut(std::optional<MarkdownStrut> strut);
  // The list continuation and pairing rules, run on every key and input
  // method event that changes the text.
  void setFormatters(bool on) { formatters_ = on; }
  bool formatters() const { return formatters_; }

  TextFieldValue value(bool withText = true) const;
  // Takes `value` with the smallest edit of the document; `join` folds the
  // edit into the previous undo step.
  void setValue(const TextFieldValue& value, bool join = false);

  // The styling of one line starting at text offset `lineStart` for the
  // given selection.
  MarkdownLineSpan buildTextSpan(const QString& line, int lineStart,
                                 const TextSelection& selection) const;

  // Ticks or unticks the box of the line at `lineStart`; false when it is
  // no checkbox line any more.
  bool toggleCheckboxOfLine(int lineStart);

  // The stand-ins of the lines in `region` (viewport coordinates): the
  // room each one's character takes, its line's baseline and where the
  // line starts in the text.
  struct StandInArea {
    MarkdownStandIn standIn;
    QRectF cell;
    qreal baseline = 0;
    int lineStart = 0;
  };
  QList<StandInArea> standInAreas(QRect region) const;

 protected:
  void highlightBlock(const QString& text) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Styles;
  Styles styles() const;
  TextSelection selection() const;
  QString rangeText(int from, int to) const;
  // The value restricted to the text from `from` to `to`, offsets shifted.
  TextFieldValue windowValue(int from, int to) const;
  // Edits the document's text from `from` on, which reads `current`, into
  // `value`'s text, and takes its selection, both shifted by `from`.
  void replaceRange(int from, const QString& current, const TextFieldValue& value, bool join);
  void selectionMoved();
  void paintStandIns(QPainter& painter, QRect region) const;
  bool filterField(QEvent* event);
  bool filterViewport(QEvent* event);

  QPlainTextEdit* field_;
  // Kept apart: the filter still sees events while the field is being
  // destroyed, when asking it for its viewport is no longer allowed.
  QWidget* viewport_ = nullptr;
  ColorScheme colors_;
  std::optional<MarkdownStrut> strut_;
  bool liveStyling_ = true;
  bool formatters_ = false;
  bool composing_ = false;
  bool forwarding_ = false;
  bool painting_ = false;
  bool swallowRelease_ = false;
  TextSelection shownSelection_;
};

}  // namespace lumenfold
