/*
 * Queues transient texts and paints them one at a time on a strip laid over the main window. A
 * single-shot timer measures how long the current text stays, and its being active also tells
 * showSnackBar that a text is up and the new one must wait. When it fires, showNext puts up the
 * next text or an empty one, which hides the strip. The overlay registers with the single
 * messenger when built and leaves it when destroyed; the queue runs on without one.
 */
#include "widgets/kit/snack_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kHeight = 48;
constexpr int kTwoLineHeight = 68;
constexpr int kMaxWidth = 560;

// The text in at most two lines of `width`: wrapped at a word where it can
// be, the second line cut with an ellipsis when even two are too few.
QStringList wrappedLines(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  if (text.isEmpty() || metrics.horizontalAdvance(text) <= width) return {text};
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  // Only the first line is laid out; whatever it does not take becomes the second line, elided to
  // the same width.
  QTextLine first = layout.createLine();
  first.setLineWidth(width);
  layout.endLayout();
  // At least one character goes to the first line, even when the layout reports none.
  const int cut = std::max(1, first.textLength());
  return {text.left(cut).trimmed(),
          metrics.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width)};
}

}  // namespace

SnackBarMessenger& SnackBarMessenger::instance() {
  // The messenger is never deleted, so an overlay destroyed late during exit can still call detach
  // on it.
  static SnackBarMessenger* messenger = new SnackBarMessenger();
  return *messenger;
}

SnackBarMessenger* SnackBarMessenger::maybeOf(QWidget*) {
  SnackBarMessenger& messenger = instance();
  return messenger.overlay_ ? &messenger : nullptr;
}

SnackBarMessenger::SnackBarMessenger() {
  // A named child, so that tests can find and fire it.
  timer_.setParent(this);
  timer_.setObjectName(QStringLiteral("snackBarTimer"));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    current_.clear();
    showNext();
  });
}

void SnackBarMessenger::showSnackBar(const QString& text, std::chrono::milliseconds duration) {
  queue_.push_back({text, duration});
  if (!timer_.isActive()) showNext();
}

QString SnackBarMessenger::currentText() const { return current_; }

void SnackBarMessenger::clear() {
  queue_.clear();
  timer_.stop();
  current_.clear();
  if (overlay_) overlay_->setText({});
  emit currentChanged(current_);
}

void SnackBarMessenger::attach(SnackBarOverlay* overlay) {
  overlay_ = overlay;
  // An overlay attached while a text is up shows it at once.
  overlay->setText(current_);
}

void SnackBarMessenger::detach(SnackBarOverlay* overlay) {
  // An old overlay destroyed after a newer one has attached must not unhook the newer one.
  if (overlay_ == overlay) overlay_ = nullptr;
}

void SnackBarMessenger::showNext() {
  if (queue_.empty()) {
    current_.clear();
  } else {
    current_ = queue_.front().text;
    timer_.start(queue_.front().duration);
    queue_.pop_front();
  }
  if (overlay_) overlay_->setText(current_);
  emit currentChanged(current_);
}

SnackBarOverlay::SnackBarOverlay(QWidget* mainWindow) : QWidget(mainWindow) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  mainWindow->installEventFilter(this);
  hide();
  SnackBarMessenger::instance().attach(this);
}

SnackBarOverlay::~SnackBarOverlay() { SnackBarMessenger::instance().detach(this); }

void SnackBarOverlay::setText(const QString& text) {
  text_ = text;
  lines_ = {text};
  setVisible(!text.isEmpty());
  if (!text.isEmpty()) {
    place();
    raise();
  }
  update();
}

bool SnackBarOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SnackBarOverlay::place() {
  const QWidget* host = parentWidget();
  const int available = std::max(0, host->width() - 2 * tokens::kSpaceXl);
  const int textWidth = fontMetrics().horizontalAdvance(text_) + 2 * tokens::kSpaceXl;
  // Short texts widen to 200 and long ones stop at 560, but the room in the window wins over both:
  // with 150 available the strip is 150 wide.
  const int width = std::min({available, kMaxWidth, std::max(textWidth, 200)});
  lines_ = wrappedLines(text_, font(), std::max(1, width - 2 * tokens::kSpaceXl));
  const int height = lines_.size() > 1 ? kTwoLineHeight : kHeight;
  setGeometry((host->width() - width) / 2, host->height() - height - tokens::kSpaceXl, width, height);
}

void SnackBarOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The theme's inverse surface, which it also gives tool tips.
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::ToolTipBase));
  p.drawRoundedRect(QRectF(rect()), tokens::kRadiusXs, tokens::kRadiusXs);
  p.setPen(palette().color(QPalette::ToolTipText));
  const QRect textRect = rect().adjusted(tokens::kSpaceXl, 0, -tokens::kSpaceXl, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, lines_.join(u'\n'));
}

}  // namespace lumenfold
