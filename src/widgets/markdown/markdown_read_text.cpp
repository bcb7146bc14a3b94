#include "widgets/markdown/markdown_read_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <memory>

#include "util/markdown/markdown_rules.h"
#include "util/markdown/web_links.h"
#include "widgets/markdown/markdown_checkbox.h"
#include "widgets/markdown/tex_typesetter.h"

namespace lumenfold {

namespace {

constexpr qreal kIndentLetterSpacing = 8.0;
constexpr int kHeaderSpaceAbove = 4;
constexpr int kHeaderSpaceBelow = 2;
constexpr int kQuoteBarWidth = 3;
constexpr int kQuoteGap = 8;
constexpr qreal kQuoteBarAlpha = 0.6;

class QuoteBar : public QWidget {
 public:
  QuoteBar() { setFixedWidth(kQuoteBarWidth); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor color = colorFor(palette(), TextColorRole::primary);
    color.setAlphaF(kQuoteBarAlpha);
    painter.fillRect(rect(), color);
  }
};

QFont scaled(QFont font, qreal factor) {
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
  } else {
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  return font;
}

InlineText* fixedText(const QString& text, const MarkdownTextStyle& style) {
  auto* view = new InlineText({{text, style}});
  view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return view;
}

QWidget* row(std::initializer_list<QWidget*> lead, QWidget* content) {
  auto* widget = new QWidget;
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* w : lead) {
    if (w) layout->addWidget(w, 0, Qt::AlignTop);
  }
  layout->addWidget(content, 1, Qt::AlignTop);
  return widget;
}

}  // namespace

MarkdownTextStyle markdownHeaderStyle(const MarkdownTextStyle& style, int level) {
  MarkdownTextStyle header = style;
  header.font = scaled(style.font, headerScale(level));
  header.font.setWeight(QFont::Bold);
  if (level >= 5) header.color = TextColorRole::onSurfaceVariant;
  return header;
}

MarkdownReadText::MarkdownReadText(const QString& text, const QFont& style, ChangeHandler onChanged,
                                   QWidget* parent)
    : QWidget(parent), text_(text), style_{style}, onChanged_(std::move(onChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  rebuild();
}

void MarkdownReadText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  rebuild();
}

void MarkdownReadText::setLinkOpener(LinkOpener opener) {
  opener_ = std::move(opener);
  rebuild(false);
}

void MarkdownReadText::rebuild(bool keep) {
  const QStringList lines = text_.split(u'\n');
  // Rows of an unchanged start and end of the note stay; the rows between
  // are replaced.
  int head = 0;
  int tail = 0;
  if (keep) {
    const int common = int(std::min(lines.size(), lines_.size()));
    while (head < common && lines[head] == lines_[head]) ++head;
    while (tail < common - head &&
           lines[lines.size() - 1 - tail] == lines_[lines_.size() - 1 - tail])
      ++tail;
  }
  auto* column = static_cast<QVBoxLayout*>(layout());
  // Emptied from the end, so that nothing moves up, and emptied before a
  // row goes, so that a departing row has no layout to search.
  while (column->count() > head) {
    QLayoutItem* item = column->takeAt(column->count() - 1);
    if (QWidget* w = item->widget()) w->setAttribute(Qt::WA_LaidOut, false);
    delete item;
  }
  const int oldEnd = int(rows_.size()) - tail;
  for (int i = head; i < oldEnd; ++i) {
    if (toggling_) {
      // The tapped box is mid-click: its row goes later.
      rows_[i]->hide();
      rows_[i]->deleteLater();
    } else {
      delete rows_[i];
    }
  }
  QList<QWidget*> rows = rows_.mid(0, head);
  rows.reserve(lines.size());
  for (int i = head; i < lines.size() - tail; ++i) rows.append(lineView(lines[i]));
  rows.append(rows_.mid(rows_.size() - tail));
  // Showing a row of a shown view lays the whole column out again; with the
  // layout off while they come in, one pass follows instead of one a row.
  column->setEnabled(false);
  for (int i = head; i < rows.size(); ++i) {
    column->addWidget(rows[i]);
    if (isVisible()) rows[i]->show();
  }
  column->addStretch(1);  // extra height goes below the note, not between its lines
  column->setEnabled(true);
  column->invalidate();
  rows_ = std::move(rows);
  lines_ = lines;
}

int MarkdownReadText::lineOf(const QWidget* child) const {
  while (child && child->parentWidget() != this) child = child->parentWidget();
  return int(rows_.indexOf(const_cast<QWidget*>(child)));
}

QWidget* MarkdownReadText::lineView(const QString& line) {
  const MdLine md = classifyLine(line);
  const QString indent = leadingIndent(line);
  QWidget* indentView = nullptr;
  if (!indent.isEmpty()) {
    MarkdownTextStyle spaced = style_;
    spaced.font.setLetterSpacing(QFont::AbsoluteSpacing, kIndentLetterSpacing);
    indentView = fixedText(indent, spaced);
  }
  const QString content = line.mid(md.prefixEnd);
  MarkdownTextStyle primary = style_;
  primary.color = TextColorRole::primary;

  switch (md.kind) {
    case MdLineKind::plain:
      if (!indentView) return contentView(line, style_);
      return row({indentView}, contentView(line.mid(indent.size()), style_));
    case MdLineKind::bullet:
      return row({indentView, fixedText(QStringLiteral("• "), primary)},
                 contentView(content, style_));
    case MdLineKind::ordered:
      return row(
          {indentView, fixedText(line.mid(indent.size(), md.prefixEnd - indent.size()), primary)},
          contentView(content, style_));
    case MdLineKind::checkbox: {
      // A kept row may stand at another line by the time it is tapped.
      auto self = std::make_shared<QWidget*>(nullptr);
      std::function<void()> onToggle;
      if (onChanged_) {
        onToggle = [this, self] {
          const auto changed = toggleCheckboxLine(text_, lineOf(*self));
          if (!changed) return;
          toggling_ = true;
          onChanged_(*changed);
          toggling_ = false;
        };
      }
      auto* box = new MarkdownCheckbox(md.ticked, onToggle, fontPixelSize(style_.font));
      *self = box;
      MarkdownTextStyle contentStyle = style_;
      if (md.ticked) {
        contentStyle.font.setStrikeOut(true);
        contentStyle.color = TextColorRole::onSurfaceVariant;
      }
      return row({indentView, box}, contentView(content, contentStyle));
    }
    case MdLineKind::header: {
      QWidget* view = contentView(content, markdownHeaderStyle(style_, md.level));
      view->setContentsMargins(0, kHeaderSpaceAbove, 0, kHeaderSpaceBelow);
      return view;
    }
    case MdLineKind::quote: {
      MarkdownTextStyle quoted = style_;
      quoted.color = TextColorRole::onSurfaceVariant;
      auto* widget = new QWidget;
      auto* layout = new QHBoxLayout(widget);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      if (indentView) layout->addWidget(indentView, 0, Qt::AlignTop);
      layout->addWidget(new QuoteBar);
      layout->addSpacing(kQuoteGap);
      layout->addWidget(contentView(content, quoted), 1, Qt::AlignTop);
      return widget;
    }
  }
  return contentView(line, style_);
}

QWidget* MarkdownReadText::contentView(const QString& piece, const MarkdownTextStyle& style) {
  if (containsWebAddressStart(piece)) {
    auto* view = new LinkableText(piece, style);
    view->setLinkOpener(opener_);
    return view;
  }
  QList<InlineRun> runs;
  int at = 0;
  for (const MdElement& e : inlineElements(piece)) {
    if (e.start > at) runs.append({piece.mid(at, e.start - at), style});
    const QString inner = piece.mid(e.start + e.markerLength, e.end - e.start - 2 * e.markerLength);
    MarkdownTextStyle innerStyle = style;
    switch (e.kind) {
      case MdSpanKind::bold:
        innerStyle.font.setWeight(QFont::Bold);
        runs.append({inner, innerStyle});
        break;
      case MdSpanKind::italic:
        innerStyle.font.setItalic(true);
        runs.append({inner, innerStyle});
        break;
      case MdSpanKind::math:
      case MdSpanKind::marker:
        if (auto box = typesetTex(inner, style.font, e.markerLength == 2)) {
          runs.append({QString(), style, std::move(box)});
        } else {
          runs.append({u'$' + inner + u'$', style});
        }
        break;
    }
    at = e.end;
  }
  if (at < piece.size() || runs.isEmpty()) runs.append({piece.mid(at), style});
  return new InlineText(runs);
}

}  // namespace lumenfold
