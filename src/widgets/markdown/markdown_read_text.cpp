/*
 * Turns note text into a column of row widgets, one per line. setText hands the former text to
 * rebuild, which compares both ends, has lineView and contentView make rows for the lines between,
 * and swaps them into column_. Rows must match the lines of text_ one to one: rebuild finds rows
 * by counting line breaks, and a tapped checkbox finds its line by its row. A tap leaves text_
 * alone; it passes the changed note to onChanged_, and the view follows once setText is called.
 * The event handlers tell the column when its visible part may have moved.
 */
#include "widgets/markdown/markdown_read_text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <memory>

#include "util/markdown/markdown_rules.h"
#include "util/markdown/web_links.h"
#include "widgets/kit/tokens.h"
#include "widgets/markdown/markdown_checkbox.h"
#include "widgets/markdown/row_column.h"
#include "widgets/markdown/tex_typesetter.h"

namespace lumenfold {

namespace {

constexpr qreal kIndentLetterSpacing = 8.0;
constexpr int kQuoteBarWidth = 3;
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
  // A font sized in points reports a pixel size of -1, so the factor is applied in whichever unit
  // the font uses. The pixel branch stays at 1 or more because Qt refuses a pixel size of zero.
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
  // Null entries are skipped, so callers can pass an indent view that was not made.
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
  column_ = new RowColumn(this);
  // The empty former text shares nothing, so a row is built for every line. An empty note still
  // gets one row, as splitting it yields one empty line.
  rebuild(QString());
}

void MarkdownReadText::setText(const QString& text) {
  if (text == text_) return;
  // text_ must hold the new text before rebuild runs, since rebuild reads it from there; the
  // exchange returns the old text to compare with.
  rebuild(std::exchange(text_, text));
}

void MarkdownReadText::setLinkOpener(LinkOpener opener) {
  opener_ = std::move(opener);
  // Links receive the opener when their row is built, so existing rows would keep the old one.
  rebuildAll();
}

void MarkdownReadText::rebuildAll() {
  QList<QWidget*> gone;
  for (int i = 0; i < column_->rowCount(); ++i) gone.append(column_->row(i));
  column_->replaceRows(0, int(gone.size()), {});
  qDeleteAll(gone);
  rebuild(QString());
}

void MarkdownReadText::rebuild(const QString& before) {
  // The rows of the whole lines that the old and the new text share at
  // their start and at their end stay; only the lines between are split
  // out and built, so a keystroke costs one pass over the text.
  const QStringView now(text_);
  const qsizetype common = std::min(before.size(), now.size());
  qsizetype same = 0;
  while (same < common && before[same] == now[same]) ++same;
  qsizetype headEnd = 0;  // where the first line not kept starts
  int head = 0;
  // A break counts only if it lies inside the shared start, which makes the line before it whole
  // in both texts. From "a\nb\nc" to "a\nx\nc", same is 2, so headEnd is 2 and head is 1.
  for (qsizetype i = now.indexOf(u'\n'); i >= 0 && i < same; i = now.indexOf(u'\n', i + 1)) {
    headEnd = i + 1;
    ++head;
  }
  // The shared end may take in the break that closes the kept start: the
  // line after it is whole in both texts.
  qsizetype sameEnd = 0;
  const qsizetype room = common - headEnd + (headEnd > 0 ? 1 : 0);
  while (sameEnd < room && before[before.size() - 1 - sameEnd] == now[now.size() - 1 - sameEnd])
    ++sameEnd;
  qsizetype middleEnd = now.size();  // where the kept lines of the end begin, less one
  int tail = 0;
  // Stepping back from index 0 needs the guard: a start of -1 means the last character to
  // lastIndexOf, and the search would begin again from the end.
  for (qsizetype i = now.lastIndexOf(u'\n'); i >= now.size() - sameEnd;
       i = i > 0 ? now.lastIndexOf(u'\n', i - 1) : -1) {
    middleEnd = i;
    ++tail;
  }
  // With nothing between, the kept end begins at the break that closes the
  // kept start, and no line is new.
  const QList<QStringView> lines = middleEnd < headEnd
                                       ? QList<QStringView>()
                                       : now.mid(headEnd, middleEnd - headEnd).split(u'\n');
  // tail counts from the end, so it holds for the old rows too. Going from "a\nb\nc" to "a\nc",
  // head and tail are both 1 and oldEnd is 2: row 1 goes and no line is built.
  const int oldEnd = column_->rowCount() - tail;
  QList<QWidget*> gone;
  gone.reserve(oldEnd - head);
  for (int i = head; i < oldEnd; ++i) gone.append(column_->row(i));
  QList<QWidget*> added;
  added.reserve(lines.size());
  for (QStringView line : lines) added.append(lineView(line.toString()));
  // The column drops its pointers to the old rows here, before they are deleted below.
  column_->replaceRows(head, int(gone.size()), added);
  // In order: rows mostly stand among their box's children as they stand
  // in the note, and a parent finds its first children soonest.
  for (QWidget* row : gone) {
    // A row taken out of the column is still a child of its box, so one that is deleted later has
    // to be hidden to vanish at once.
    if (toggling_) {
      // The tapped box is mid-click: its row goes later.
      row->hide();
      row->deleteLater();
    } else {
      delete row;
    }
  }
}

int MarkdownReadText::lineOf(const QWidget* child) const {
  return column_->rowIndexOf(child);
}

bool MarkdownReadText::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show: {
      watchAncestors();
      // Shown while hidden, every row came along; keep those near the view.
      const bool handled = QWidget::event(event);
      column_->follow();
      return handled;
    }
    case QEvent::ParentChange:
      // The filters sit on the old chain of parents and must move to the new one.
      watchAncestors();
      break;
    case QEvent::Move:
      column_->follow();
      break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
      // Kept heights were measured with the old font or style.
      column_->forgetHeights();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool MarkdownReadText::eventFilter(QObject* watched, QEvent* event) {
  // A scroll moves or resizes an ancestor, never this view.
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) column_->follow();
  return QWidget::eventFilter(watched, event);
}

void MarkdownReadText::watchAncestors() {
  for (const QPointer<QWidget>& w : watched_) {
    if (w) w->removeEventFilter(this);
  }
  watched_.clear();
  // The walk takes in the window itself and stops there, as moves beyond it do not change which
  // rows are in view.
  for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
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
      // The marker is cut from the line itself, so the number shows as typed and is not counted
      // anew.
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
          // onChanged_ may call setText straight away, which can replace the very row whose box is
          // calling; the flag makes rebuild put off that deletion.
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
      view->setContentsMargins(0, tokens::kSpaceXs, 0, tokens::kSpace2xs);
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
      // Added without an alignment, unlike the leads in row(), so the bar stretches along the full
      // height of a quote that wraps.
      layout->addWidget(new QuoteBar);
      layout->addSpacing(tokens::kSpaceMd);
      layout->addWidget(contentView(content, quoted), 1, Qt::AlignTop);
      return widget;
    }
  }
  return contentView(line, style_);
}

QWidget* MarkdownReadText::contentView(const QString& piece, const MarkdownTextStyle& style) {
  // A piece with a web address goes whole to LinkableText; the runs below are not built for it.
  if (containsWebAddressStart(piece)) {
    auto* view = new LinkableText(piece, style);
    view->setLinkOpener(opener_);
    return view;
  }
  QList<InlineRun> runs;
  int at = 0;
  for (const MdElement& e : inlineElements(piece)) {
    if (e.start > at) runs.append({piece.mid(at, e.start - at), style});
    // In "a **b** c" the element has start 2, end 7 and markerLength 2, so inner is the 1
    // character at 4. The runs become "a ", a bold "b" and " c".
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
        // When no box comes back, the source is shown between dollar signs instead, so the text
        // does not disappear.
        if (auto box = typesetTex(inner, style.font, e.markerLength == 2)) {
          runs.append({QString(), style, std::move(box)});
        } else {
          runs.append({u'$' + inner + u'$', style});
        }
        break;
    }
    at = e.end;
  }
  // An empty piece still yields one empty run, so the view has a run that carries the style.
  if (at < piece.size() || runs.isEmpty()) runs.append({piece.mid(at), style});
  return new InlineText(runs);
}

}  // namespace lumenfold
