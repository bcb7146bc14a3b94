#pragma once

#include <QFont>
#include <QList>
#include <QPalette>
#include <QWidget>
#include <optional>

#include "widgets/markdown/tex_typesetter.h"

namespace lumenfold {

// Colour roles of a note's text, read from the palette the theme fills:
// primary is Highlight, on-surface WindowText and on-surface-variant
// PlaceholderText.
enum class TextColorRole { onSurface, onSurfaceVariant, primary };

QColor colorFor(const QPalette& palette, TextColorRole role);

// A text style: the font and the colour role it is drawn in.
struct MarkdownTextStyle {
  QFont font;
  TextColorRole color = TextColorRole::onSurface;
};

// The font size in pixels, as the note's measurements count it.
qreal fontPixelSize(const QFont& font);

// One run of an InlineText: text in a style, or a typeset formula.
struct InlineRun {
  QString text;
  MarkdownTextStyle style;
  std::optional<TexBox> formula;
  bool link = false;
};

// Runs of styled text and formulas, wrapped at spaces (or anywhere in a
// word too long for a line) and set on shared baselines.
class InlineText : public QWidget {
  Q_OBJECT

 public:
  explicit InlineText(QList<InlineRun> runs, QWidget* parent = nullptr);

  const QList<InlineRun>& runs() const { return runs_; }
  // Where each link run is drawn, in widget coordinates (one rectangle per
  // wrapped piece), keyed by run index.
  QList<std::pair<int, QRectF>> linkAreas() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  virtual void activateLink(int run);

 private:
  struct Piece {
    int run = 0;
    QString text;
    qreal x = 0;
    qreal width = 0;
    int line = 0;
  };
  struct Line {
    qreal top = 0;
    qreal ascent = 0;
    qreal descent = 0;
  };
  struct Layout {
    qreal width = -1;
    QList<Piece> pieces;
    QList<Line> lines;
    qreal height = 0;
  };

  // A word with the spaces after it, its advance and its advance without
  // those spaces.
  struct Token {
    QString text;
    qreal width = 0;
    qreal inkWidth = 0;
  };

  const QList<Token>& tokensOf(int run) const;
  const Layout& layoutFor(qreal width) const;
  int linkAt(QPointF pos) const;

  QList<InlineRun> runs_;
  // Layouts by width, the newest first: a layout pass asks for the
  // natural width and the given one in turn.
  mutable QList<Layout> cache_;
  mutable QList<QList<Token>> tokens_;  // by run
  mutable qreal naturalWidth_ = -1;
  int pressedLink_ = -1;
};

}  // namespace lumenfold
