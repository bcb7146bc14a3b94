/*
 * Draws a centred icon-and-name label with a thin rule running out to each side, and opens the
 * chapter's edit dialog when the label is clicked. Size hints, painting, hover and click tests all
 * take their geometry from labelRect(), computed afresh at each call, so they agree at the current
 * width and font. Mouse moves drive the hover tint and cursor, while a press on the label sets a
 * flag that the release consumes.
 */
#include "widgets/chapters/chapter_separator.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

#include "models/chapter.h"
#include "widgets/dialogs/chapter_edit_dialog.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kLabelVertical = 2;
constexpr int kIcon = 13;

}  // namespace

ChapterSeparator::ChapterSeparator(std::shared_ptr<Chapter> chapter, QWidget* parent)
    : ThemedView(parent), chapter_(std::move(chapter)) {
  setObjectName(QStringLiteral("chapterSeparator-") + chapter_->id);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
}

QString ChapterSeparator::shownName() const {
  const QFontMetricsF metrics(theme().font(theme().text.labelMedium));
  return metrics.elidedText(chapter_->name, Qt::ElideRight, kMaxNameWidth);
}

QRect ChapterSeparator::labelRect() const {
  const Theme& t = theme();
  const QFontMetricsF metrics(t.font(t.text.labelMedium));
  // The icon's 13 px is the floor, so a small text scale cannot make the label shorter than its
  // icon.
  const int line = std::max(kIcon, qCeil(t.textScaler.scale(t.text.labelMedium.lineHeight)));
  const int name = qCeil(metrics.horizontalAdvance(shownName()));
  // Padding, icon, gap and elided name make up the natural width. A narrow widget caps it to leave
  // kSpaceXs free at each side, and the max keeps that cap from going negative.
  const int w = std::min(2 * tokens::kSpaceMd + kIcon + tokens::kSpaceXs + name,
                         std::max(0, width() - 2 * tokens::kSpaceXs));
  return QRect((width() - w) / 2, tokens::kSpaceLg, w, 2 * kLabelVertical + line);
}

QSize ChapterSeparator::sizeHint() const {
  const QRect label = labelRect();
  return {label.width() + 2 * tokens::kSpaceXs,
          tokens::kSpaceLg + label.height() + tokens::kSpaceXs};
}

QSize ChapterSeparator::minimumSizeHint() const {
  return {2 * tokens::kSpaceXs, sizeHint().height()};
}

void ChapterSeparator::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  const QRect label = labelRect();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel centres the 1 px line on a pixel row, so antialiasing does not spread it over
  // two.
  const double middle = label.center().y() + 0.5;
  p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
  if (label.left() > tokens::kSpaceXs)
    p.drawLine(QPointF(tokens::kSpaceXs, middle), QPointF(label.left(), middle));
  // QRect::right() is the last column inside: left 10 and width 50 give 59, so the rule starts at
  // 60.
  if (label.right() + 1 < width() - tokens::kSpaceXs)
    p.drawLine(QPointF(label.right() + 1, middle), QPointF(width() - tokens::kSpaceXs, middle));
  if (labelHovered_) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.color(t.colors.onSurface), kHoverLayer));
    p.drawRoundedRect(QRectF(label), tokens::kRadiusTile, tokens::kRadiusTile);
  }
  const QRect content = label.marginsRemoved(
      QMargins(tokens::kSpaceMd, kLabelVertical, tokens::kSpaceMd, kLabelVertical));
  glyphIcon(Glyph::bookmarkOutlined, ink, kIcon)
      .paint(&p, QRect(content.left(), content.center().y() + 1 - kIcon / 2, kIcon, kIcon));
  const QFont font = t.font(t.text.labelMedium);
  const QRect text = content.adjusted(kIcon + tokens::kSpaceXs, 0, 0, 0);
  p.setFont(font);
  p.setPen(ink);
  // Elided again from the full name, as a capped label can leave less room than shownName() allows
  // for.
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(chapter_->name, Qt::ElideRight,
                                            std::min<double>(kMaxNameWidth, text.width())));
}

void ChapterSeparator::setLabelHovered(bool hovered) {
  if (hovered == labelHovered_) return;
  labelHovered_ = hovered;
  setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void ChapterSeparator::mouseMoveEvent(QMouseEvent* event) {
  setLabelHovered(labelRect().contains(event->position().toPoint()));
  ThemedView::mouseMoveEvent(event);
}

void ChapterSeparator::leaveEvent(QEvent* event) {
  setLabelHovered(false);
  ThemedView::leaveEvent(event);
}

void ChapterSeparator::mousePressEvent(QMouseEvent* event) {
  // A press beside the label is ignored, which lets Qt offer it to the parent widget.
  labelPressed_ =
      event->button() == Qt::LeftButton && labelRect().contains(event->position().toPoint());
  if (labelPressed_)
    event->accept();
  else
    event->ignore();
}

void ChapterSeparator::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The exchange clears the flag on every release, so a press that ends off the label cannot
  // complete a later click.
  if (!std::exchange(labelPressed_, false) || event->button() != Qt::LeftButton ||
      !labelRect().contains(event->position().toPoint()))
    return;
  [[maybe_unused]] auto run = showChapterEditDialog(this, chapter_);
}

}  // namespace lumenfold
