/*
 * Turns a panel's share of a column into pixel heights, and provides the bar that resizes the
 * panel. The height functions are pure and share one rule in binsEffectiveFraction, so a panel too
 * short to show counts as zero for all that build on it. The bar keeps no height of its own: drags
 * and clicks leave through the callbacks in its fields, and a new state comes in through setState.
 * Button icons need a theme, so restyle does nothing until a ThemeScope can be found and runs
 * again at Polish and on each theme change.
 */
#include "widgets/tasks/bins_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"

namespace lumenfold {
namespace {

constexpr double kMinPanelHeight = 72;
constexpr double kClosedHourHeight = 80;
// The hour height stops shrinking at half of kClosedHourHeight.
constexpr double kMinHourShare = 0.5;

}  // namespace

double binsEffectiveFraction(double fraction, double height) {
  // The finite test comes first because NaN would pass through std::clamp unchanged.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.5;
  // At a height of 600 a fraction of 0.1 asks for 60 px and gives 0, while 0.2 asks for 120 px and
  // is kept.
  if (height <= 0 || f * height < kMinPanelHeight) return 0;
  return f;
}

double binsFrozenContentHeight(const BinsPanelValue& value, double height) {
  if (!value.dragging) return binsRestContentHeight(value, height);
  // Measured from where the drag began, not from the moving fraction: a drag from 0.5 at 600 px
  // keeps 300 px however far the pointer goes.
  const double start =
      binsEffectiveFraction(value.dragFrom.value_or(value.fraction), height) * height;
  // A hidden start has an effective height of 0, which fails this test and yields the full height.
  return start >= kMinPanelHeight ? start : height;
}

double binsRestContentHeight(const BinsPanelValue& value, double height) {
  return binsEffectiveFraction(value.fraction, height) * height;
}

double binsScheduleHourHeight(double fraction) {
  // A fraction that is not finite counts as shut here, unlike in binsEffectiveFraction, so the
  // hours keep their full 80 px.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  // A fraction of 0.25 gives 80 * 0.75 = 60 px; 0.5 and above all give 40 px.
  return kClosedHourHeight * std::clamp(1 - f, kMinHourShare, 1.0);
}

}  // namespace lumenfold

namespace lumenfold {

namespace {

// Index 0 is the left button. The glyphs must stay in step with actionsFor, which decides what the
// same index does in the same state.
Glyph glyphFor(BinsPanelState state, int index) {
  switch (state) {
    case BinsPanelState::collapsed:
      return index == 0 ? Glyph::expandLess : Glyph::keyboardDoubleArrowUp;
    case BinsPanelState::mid:
      return index == 0 ? Glyph::expandLess : Glyph::expandMore;
    case BinsPanelState::full:
      return index == 0 ? Glyph::expandMore : Glyph::minimize;
  }
  return Glyph::expandLess;
}

}  // namespace

BinsPanelBar::BinsPanelBar(Fields fields, QWidget* parent)
    : ThemedView(parent), fields_(std::move(fields)) {
  setObjectName(QStringLiteral("binsPanelBar"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::SizeVerCursor);
  // Without actions both entries of buttons_ stay null, so showState and restyle test showActions
  // before touching them.
  if (!fields_.showActions) return;
  for (int i = 0; i < 2; ++i) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    button->move(4 + i * kButtonSize, (kHeight - kButtonSize) / 2);
    connect(button, &QToolButton::clicked, this, [this, i] {
      // The action is looked up at the click, so one connection serves whatever state setState has
      // put in place since.
      const auto [first, second] = actionsFor(fields_.state);
      if (fields_.onAction) fields_.onAction(i == 0 ? first : second);
    });
    buttons_[i] = button;
  }
  showState();
}

std::pair<BinsPanelAction, BinsPanelAction> BinsPanelBar::actionsFor(BinsPanelState state) {
  switch (state) {
    case BinsPanelState::collapsed:
      return {BinsPanelAction::half, BinsPanelAction::full};
    case BinsPanelState::mid:
      return {BinsPanelAction::full, BinsPanelAction::collapse};
    case BinsPanelState::full:
      return {BinsPanelAction::half, BinsPanelAction::collapse};
  }
  return {BinsPanelAction::half, BinsPanelAction::full};
}

QString BinsPanelBar::tooltipFor(BinsPanelAction action) {
  switch (action) {
    case BinsPanelAction::half:
      return QStringLiteral("Split: schedule + task lists");
    case BinsPanelAction::full:
      return QStringLiteral("Expand task lists fully");
    case BinsPanelAction::collapse:
      return QStringLiteral("Hide task lists");
  }
  return {};
}

QToolButton* BinsPanelBar::button(int index) const {
  return index >= 0 && index < 2 ? buttons_[index] : nullptr;
}

void BinsPanelBar::setState(BinsPanelState state) {
  if (state == fields_.state) return;
  fields_.state = state;
  showState();
}

// Also runs from the constructor, where the tooltips can be set already but restyle may still find
// no theme and leave the icons to the Polish event.
void BinsPanelBar::showState() {
  if (!fields_.showActions) return;
  const auto [first, second] = actionsFor(fields_.state);
  for (int i = 0; i < 2; ++i) {
    const QString tip = tooltipFor(i == 0 ? first : second);
    buttons_[i]->setToolTip(tip);
    buttons_[i]->setAccessibleName(tip);
  }
  restyle();
}

bool BinsPanelBar::event(QEvent* event) {
  const bool polish = event->type() == QEvent::Polish;
  const bool handled = ThemedView::event(event);
  if (polish) {
    // The unique connection keeps a repeated Polish from adding a second restyle per theme change.
    connect(&Scope<ThemeScope>::of(this), &ThemeScope::changed, this, &BinsPanelBar::restyle,
            Qt::UniqueConnection);
    restyle();
  }
  return handled;
}

void BinsPanelBar::restyle() {
  if (!fields_.showActions || !ThemeScope::maybeOf(this)) return;
  const Theme& t = theme();
  for (int i = 0; i < 2; ++i)
    buttons_[i]->setIcon(
        glyphIcon(glyphFor(fields_.state, i), t.color(t.colors.onSurfaceVariant), 20));
}

void BinsPanelBar::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  const QColor border = t.color(t.colors.outlineVariant);
  p.fillRect(QRect(0, 0, width(), 1), border);
  p.fillRect(QRect(0, height() - 1, width(), 1), border);

  const QFont font = t.font(t.text.labelMedium);
  const QFontMetrics fm(font);
  const int labelWidth = fields_.label ? 8 + fm.horizontalAdvance(*fields_.label) : 0;
  const int middle = kHandleSize + labelWidth;
  int left = 8;
  if (fields_.showActions) {
    const int start = 4 + 2 * kButtonSize;
    const int room = width() - start - kEndSpace;
    // At 400 px wide without a label, start is 68 and room is 400 - 68 - 80 = 252, so the handle
    // begins at 68 + (252 - 20) / 2 = 184. In a narrow bar the lower bound of 0 keeps it clear of
    // the buttons.
    left = start + std::max(0, (room - middle) / 2);
  }
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  p.drawPixmap(left, (height() - kHandleSize) / 2,
               glyphIcon(Glyph::dragHandle, ink, kHandleSize).pixmap(kHandleSize));
  if (fields_.label) {
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(left + kHandleSize + 8, 0, width(), height()),
               Qt::AlignLeft | Qt::AlignVCenter, *fields_.label);
  }
}

void BinsPanelBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return ThemedView::mousePressEvent(event);
  // Screen coordinates, because the bar itself can move while the panel is resized, which would
  // distort positions relative to it.
  lastY_ = event->globalPosition().y();
  dragging_ = false;
  event->accept();
}

void BinsPanelBar::mouseMoveEvent(QMouseEvent* event) {
  if (!lastY_ || !(event->buttons() & Qt::LeftButton)) return;
  const double y = event->globalPosition().y();
  const double dy = y - *lastY_;
  // A purely sideways move is no drag, so it neither reports a delta nor leads to onDragEnd.
  if (dy == 0) return;
  // Each delta is measured from the previous move, not from the press, so the receiver has to add
  // them up.
  lastY_ = y;
  dragging_ = true;
  if (fields_.onDragDelta) fields_.onDragDelta(dy);
}

void BinsPanelBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !lastY_) return ThemedView::mouseReleaseEvent(event);
  lastY_.reset();
  // The flag is cleared before the callback runs, and a press without vertical movement ends
  // silently.
  if (std::exchange(dragging_, false) && fields_.onDragEnd) fields_.onDragEnd();
}

}  // namespace lumenfold
