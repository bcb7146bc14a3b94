#include "widgets/markdown/row_column.h"

#include <QWidget>
#include <algorithm>

namespace lumenfold {

namespace {

// Rows this far beyond the edges of the view are shown too, so a scroll
// of less than a screen finds them ready.
constexpr int kBandMargin = 600;

int rowHeight(QWidget* row, int width) {
  const int h = row->hasHeightForWidth() ? row->heightForWidth(width) : -1;
  return std::max(0, h >= 0 ? h : row->sizeHint().height());
}

}  // namespace

RowColumn::RowColumn(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  stretch_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
  items_.append(stretch_);
  // The rows live in a box of their own: a widget with a layout searches
  // that layout each time it loses a child.
  box_ = new QWidget(parent);
}

RowColumn::~RowColumn() { qDeleteAll(items_); }

void RowColumn::replaceRows(int from, int removed, const QList<QWidget*>& added) {
  for (int i = from; i < from + removed; ++i) delete items_[i];
  items_.remove(from, removed);
  rows_.remove(from, removed);
  for (Measures& m : measures_) {
    // A slot not in use is filled afresh when it is.
    if (m.width == -1) {
      m.heights.clear();
      continue;
    }
    m.heights.erase(m.heights.begin() + from, m.heights.begin() + from + removed);
    m.heights.insert(m.heights.begin() + from, std::size_t(added.size()), -1);
    m.topsStale = true;
  }
  QList<QLayoutItem*> items;
  items.reserve(added.size());
  for (QWidget* row : added) {
    // Hidden until it comes near the view. Marked so rather than hidden:
    // hiding posts an event, and each post searches every event pending,
    // the polish requests of all the new rows among them.
    row->setAttribute(Qt::WA_WState_ExplicitShowHide);
    row->setAttribute(Qt::WA_WState_Hidden);
    row->setParent(box_);
    items.append(new QWidgetItem(row));
  }
  items_.insert(from, added.size(), nullptr);
  std::copy(items.begin(), items.end(), items_.begin() + from);
  rows_.insert(from, added.size(), nullptr);
  std::copy(added.begin(), added.end(), rows_.begin() + from);
  // What was shown after the change moved with it.
  shownFirst_ = std::min(shownFirst_, from);
  shownEnd_ = std::clamp<int>(shownEnd_ > from + removed ? shownEnd_ - removed + int(added.size())
                                                          : std::min(shownEnd_, from),
                              shownFirst_, int(rows_.size()));
  // The widths only grow: a hint a little wide once its widest row went
  // costs nothing, a pass over every row does.
  for (QWidget* row : added) {
    if (hintWidth_ >= 0) hintWidth_ = std::max(hintWidth_, row->sizeHint().width());
    if (minimumWidth_ >= 0)
      minimumWidth_ = std::max(minimumWidth_, row->minimumSizeHint().width());
  }
  invalidate();
}

int RowColumn::rowIndexOf(const QWidget* descendant) const {
  while (descendant && descendant->parentWidget() != box_) descendant = descendant->parentWidget();
  return int(rows_.indexOf(const_cast<QWidget*>(descendant)));
}

void RowColumn::forgetHeights() {
  for (Measures& m : measures_) m.width = -1;
  hintWidth_ = minimumWidth_ = -1;
  invalidate();
}

void RowColumn::addItem(QLayoutItem* item) {
  // Rows come through replaceRows; anything else goes before the stretch.
  items_.insert(items_.size() - 1, item);
  invalidate();
}

QLayoutItem* RowColumn::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* RowColumn::takeAt(int index) {
  if (index < 0 || index >= items_.size() - 1) return nullptr;
  if (index < rows_.size()) {
    QLayoutItem* item = items_.takeAt(index);
    rows_.removeAt(index);
    for (Measures& m : measures_) {
      if (m.width == -1) {
        m.heights.clear();
        continue;
      }
      m.heights.erase(m.heights.begin() + index);
      m.topsStale = true;
    }
    shownFirst_ = shownEnd_ = 0;
    invalidate();
    return item;
  }
  return items_.takeAt(index);
}

int RowColumn::count() const { return int(items_.size()); }

const RowColumn::Measures& RowColumn::measure(int width) const {
  Measures* m = &measures_[0];
  if (m->width != width) m = &measures_[1];
  if (m->width != width) {
    // The width the rows stand at keeps a slot of its own, so that a line
    // typed past it does not cost a pass.
    const bool unwrapped = width != area_.width() && hintWidth_ >= 0 && width >= hintWidth_;
    m = unwrapped ? &measures_[2] : latest_ == &measures_[0] ? &measures_[1] : &measures_[0];
    const int key = unwrapped ? kUnwrapped : width;
    if (m->width != key) {
      m->width = key;
      m->heights.assign(std::size_t(rows_.size()), -1);
      m->topsStale = true;
    }
  }
  if (m != &measures_[2]) latest_ = m;
  for (std::size_t i = 0; i < m->heights.size(); ++i) {
    if (m->heights[i] < 0) {
      m->heights[i] = rowHeight(rows_[qsizetype(i)], width);
      m->topsStale = true;
    }
  }
  if (!m->topsStale) return *m;
  m->tops.resize(m->heights.size() + 1);
  int y = 0;
  for (std::size_t i = 0; i < m->heights.size(); ++i) {
    m->tops[i] = y;
    y += m->heights[i];
  }
  m->tops.back() = y;
  m->topsStale = false;
  return *m;
}

int RowColumn::heightForWidth(int width) const { return measure(width).tops.back(); }

QSize RowColumn::sizeHint() const {
  if (hintWidth_ < 0) {
    hintWidth_ = 0;
    for (QWidget* row : rows_) hintWidth_ = std::max(hintWidth_, row->sizeHint().width());
  }
  // Rows are measured at the width they are given, not at their natural one:
  // a long note measured at a third width would cost a whole pass.
  const int width = area_.isValid() ? area_.width() : hintWidth_;
  return {hintWidth_, heightForWidth(width)};
}

QSize RowColumn::minimumSize() const {
  if (minimumWidth_ < 0) {
    minimumWidth_ = 0;
    for (QWidget* row : rows_)
      minimumWidth_ = std::max(minimumWidth_, row->minimumSizeHint().width());
  }
  return {minimumWidth_, 0};
}

void RowColumn::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  area_ = rect;
  box_->setGeometry(rect);
  place();
}

void RowColumn::follow() {
  if (area_.isValid()) place();
}

std::pair<int, int> RowColumn::band() const {
  QWidget* host = parentWidget();
  if (!host->isVisible()) return {area_.top(), area_.bottom() + 1};
  // What of the host its ancestors leave in view, up to its window.
  QRect seen = host->rect();
  QPoint offset;
  for (QWidget* w = host; w && !w->isWindow(); w = w->parentWidget()) {
    offset += w->pos();
    seen &= w->parentWidget()->rect().translated(-offset);
  }
  if (seen.isEmpty()) return {0, 0};
  return {seen.top() - kBandMargin, seen.bottom() + 1 + kBandMargin};
}

void RowColumn::place() {
  if (rows_.isEmpty()) return;
  const Measures& m = measure(area_.width());
  const auto [top, bottom] = band();
  const auto firstBelow = [&](int y) {
    return int(std::upper_bound(m.tops.begin(), m.tops.end() - 1, y - area_.top()) -
               m.tops.begin());
  };
  const int width = area_.width();
  const int first = std::max(0, firstBelow(top) - 1);
  const int end = std::max(first, firstBelow(bottom));
  for (int i = shownFirst_; i < shownEnd_; ++i) {
    if (i < first || i >= end) rows_[i]->hide();
  }
  for (int i = first; i < end; ++i) {
    QWidget* row = rows_[i];
    const QRect where(0, m.tops[i], width, m.heights[i]);
    if (row->geometry() != where) row->setGeometry(where);
    if (row->isHidden()) row->show();
  }
  shownFirst_ = first;
  shownEnd_ = end;
}

}  // namespace lumenfold
