/*
 * Places items left to right and wraps them at the right edge. The same arrange pass measures for
 * heightForWidth and moves the items for setGeometry, so the height promised is the height used.
 * The layout owns its items and deletes those left at its end.
 */
#include "widgets/kit/flow_layout.h"

#include <algorithm>

namespace lumenfold {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize FlowLayout::sizeHint() const {
  // Everything on one line.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    const QSize size = item->sizeHint();
    width += size.width() + (width > 0 ? gap_ : 0);
    height = std::max(height, size.height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
  // The widest item alone; wrapping takes care of the rest.
  int narrowest = 0;
  for (const QLayoutItem* item : items_) narrowest = std::max(narrowest, item->sizeHint().width());
  const QMargins m = contentsMargins();
  return QSize(narrowest + m.left() + m.right(), sizeHint().height());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : items_) {
    const QSize size = item->sizeHint();
    // The first item of a line stays there however wide it is, or it would leave an empty line
    // above. QRect::right() is one less than the true edge, hence the + 1: in a width of 100 with
    // a gap of 4, two items of 48 just fit, as 52 + 48 = 100.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + gap_;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + gap_;
    lineHeight = std::max(lineHeight, size.height());
  }
  return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace lumenfold
