/*
 * Shows a modal panel over the lower part of its window and darkens the rest with a separate
 * overlay widget. Showing the sheet places it and creates the overlay; hiding it removes the
 * overlay. In between, an event filter on the window keeps both aligned as the window moves or
 * resizes.
 */
#include "widgets/kit/bottom_sheet.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/kit/theme.h"

namespace lumenfold {

namespace {

// Darkens the window behind the sheet while it is open.
class Scrim : public QWidget {
 public:
  Scrim(QWidget* window, double opacity) : QWidget(window), opacity_(opacity) {
    // Mouse events pass through the overlay, which only paints.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QColor scrim = t.color(t.colors.scrim);
    scrim.setAlphaF(opacity_);
    QPainter(this).fillRect(rect(), scrim);
  }

 private:
  double opacity_;
};

}  // namespace

BottomSheet::BottomSheet(QWidget* context, const QString& name, double scrimOpacity, int topPad)
    : ModalDialog(context),
      window_(context ? context->window() : nullptr),
      content_(new QWidget),
      scrimOpacity_(scrimOpacity),
      topPad_(topPad) {
  setObjectName(name);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setProperty(kPlacesItself, true);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, topPad, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(name + QStringLiteral("Scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  content_->setObjectName(name + QStringLiteral("Content"));
  content_->setAutoFillBackground(false);
  scroll->setWidget(content_);
  // The rounded surface is painted here, not by the dialog style.
  setStyleSheet(QStringLiteral("QDialog#%1, QScrollArea#%1Scroll, QWidget#%1Content"
                               " { background: transparent; }")
                    .arg(name));
  // Resizes and moves of the window reach `eventFilter` only through this.
  if (window_) window_->installEventFilter(this);
}

// The scrim is a child of the window, not of the sheet, so it would outlive the sheet without
// this. If the window went first, the QPointer is already null and the delete does nothing.
BottomSheet::~BottomSheet() { delete scrim_; }

void BottomSheet::placeAtBottom() {
  if (!window_) return;
  const QRect area = window_->geometry();
  content_->adjustSize();
  const int wanted = content_->sizeHint().height() + topPad_;
  // The cap is 9/16 of the window: one 800 high allows 450, and taller content scrolls.
  const int height = std::min(wanted, area.height() * 9 / 16);
  // QRect's bottom() is top + height - 1, hence the + 1. With a window at top 100, height 800 and
  // a sheet of 450, the sheet starts at 899 + 1 - 450 = 450 and its last row is 899.
  setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void BottomSheet::showEvent(QShowEvent* event) {
  placeAtBottom();
  if (window_ && !scrim_) scrim_ = new Scrim(window_, scrimOpacity_);
  ModalDialog::showEvent(event);
}

void BottomSheet::hideEvent(QHideEvent* event) {
  // Deleting clears the QPointer, so the next show creates a new scrim.
  delete scrim_;
  ModalDialog::hideEvent(event);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
      isVisible()) {
    placeAtBottom();
    if (scrim_) scrim_->setGeometry(window_->rect());
  }
  return ModalDialog::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QPainterPath surface;
  // Rounded at the top only: the bottom sits on the window's edge.
  surface.addRoundedRect(r.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
  // The surface reaches `kRadius` below the widget; this clip cuts off its lower round corners.
  p.setClipRect(r);
  p.fillPath(surface, t.color(t.colors.surfaceContainerLow));
}

}  // namespace lumenfold
