/*
 * Turns mouse input on a date row into chevron clicks, title clicks and scrub steps. A left press
 * opens press_ and starts the list of timed positions; moves past the slop turn it into a drag
 * when scrubbing is on, and the release ends it as either a drag with a velocity or a click. The
 * chevrons get their tinted icons, and the title is painted, only once a ThemeScope has been found
 * on polishing.
 */
#include "pages/mobile/date_bar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <cmath>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

DateBar::DateBar(bool scrubs, bool trailingGap, QWidget* parent)
    : QWidget(parent), scrubs_(scrubs) {
  setObjectName(QStringLiteral("dateBar"));
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(0);
  // The colour is left unset because no theme is known yet; restyle() puts in the tinted icons.
  previous_ = compactIconButton(Glyph::chevronLeft, QColor(), QString());
  next_ = compactIconButton(Glyph::chevronRight, QColor(), QString());
  for (QToolButton* b : {previous_, next_}) {
    b->setParent(this);
    b->setFixedSize(36, 36);
    b->setFocusPolicy(Qt::NoFocus);
  }
  row->addWidget(previous_);
  row->addStretch(1);
  row->addWidget(next_);
  if (trailingGap) row->addSpacing(2);
  connect(previous_, &QToolButton::clicked, this, &DateBar::previousClicked);
  connect(next_, &QToolButton::clicked, this, &DateBar::nextClicked);
}

void DateBar::setTitle(const QString& title, bool primary) {
  if (title == title_ && primary == primary_) return;
  title_ = title;
  primary_ = primary;
  update();
}

void DateBar::setTips(const QString& previous, const QString& next) {
  previous_->setToolTip(previous);
  previous_->setAccessibleName(previous);
  next_->setToolTip(next);
  next_->setAccessibleName(next);
}

QRect DateBar::titleRect() const {
  // QRect::right() is the last pixel inside, hence the ones. In a bar 400 wide without the
  // trailing gap, the left chevron covers 4 to 39 and the right one starts at 360, so the box
  // starts at 40 and is 320 wide.
  return QRect(previous_->geometry().right() + 1, 0,
               next_->geometry().left() - previous_->geometry().right() - 1, height());
}

bool DateBar::event(QEvent* event) {
  if (event->type() == QEvent::Polish && !themes_) {
    themes_ = &Scope<ThemeScope>::of(this);
    connect(themes_, &ThemeScope::changed, this, &DateBar::restyle);
    restyle();
  }
  return QWidget::event(event);
}

void DateBar::restyle() {
  const Theme& t = themes_->theme();
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  previous_->setIcon(glyphIcon(Glyph::chevronLeft, ink, 18));
  next_->setIcon(glyphIcon(Glyph::chevronRight, ink, 18));
  update();
}

void DateBar::paintEvent(QPaintEvent*) {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  QPainter p(this);
  p.setFont(t.font(t.text.titleSmall));
  p.setPen(t.color(primary_ ? t.colors.primary : t.colors.onSurface));
  const QRect box = titleRect().adjusted(4, 0, -4, 0);
  p.drawText(box, Qt::AlignCenter,
             QFontMetrics(p.font()).elidedText(title_, Qt::ElideRight, box.width()));
}

void DateBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const double x = event->position().x();
  press_ = Press{x, x, false};
  moves_ = {{event->timestamp(), x}};
  event->accept();
}

void DateBar::mouseMoveEvent(QMouseEvent* event) {
  if (!press_) return;
  const double x = event->position().x();
  if (!press_->dragging) {
    // Without scrubbing a press stays a click however far it moves. With it, a press at 100 moved
    // to 105 is still a click, and a move on to 109 starts the drag with a first step of 9, so the
    // slop isn't lost.
    if (!scrubs_ || std::abs(x - press_->startX) < kDragSlop) return;
    press_->dragging = true;
    // The drag takes the strip from where the pointer went down.
    press_->lastX = press_->startX;
  }
  const double dx = x - press_->lastX;
  press_->lastX = x;
  moves_.append({event->timestamp(), x});
  // Testing the second sample keeps at least two in the list, the first of which may be older than
  // the window; releaseVelocity() makes its own cut by the release time.
  while (moves_.size() > 2 && event->timestamp() - moves_[1].first > kVelocityWindowMs)
    moves_.removeFirst();
  if (dx != 0) emit scrubbed(dx);
}

void DateBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_ || event->button() != Qt::LeftButton) return;
  const Press press = *press_;
  // The press is closed before any signal goes out, so a slot that gets back to the bar finds no
  // press in progress.
  press_.reset();
  if (press.dragging) {
    // A release away from the last move reports the remaining step, so that the steps add up to
    // the whole travel.
    if (event->position().x() != press.lastX) {
      moves_.append({event->timestamp(), event->position().x()});
      emit scrubbed(event->position().x() - press.lastX);
    }
    emit scrubEnded(releaseVelocity(event->timestamp()));
  } else if (titleRect().contains(event->position().toPoint())) {
    emit titleClicked();
  }
  moves_.clear();
}

double DateBar::releaseVelocity(qint64 now) const {
  // Only the moves of the last stretch count: a pointer held still before
  // its release lets go at rest.
  qsizetype first = moves_.size();
  while (first > 0 && now - moves_[first - 1].first <= kVelocityWindowMs) --first;
  // The result is in pixels per second. With a release at 1000 ms and samples (880, 50), (920, 60)
  // and (980, 90), the first is too old, which leaves 30 pixels in 60 ms, or 500. One sample alone
  // gives no speed.
  if (moves_.size() - first < 2) return 0;
  const qint64 dt = moves_.last().first - moves_[first].first;
  // Samples with the same timestamp would divide by zero.
  if (dt <= 0) return 0;
  return (moves_.last().second - moves_[first].second) * 1000.0 / dt;
}

}  // namespace lumenfold
