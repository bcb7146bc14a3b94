/*
 * Shows reminder alerts inside the window, as a stack of timed cards or as checklist dialogs run
 * one after another. The host drains the service's queue on each tick, turns alerts without
 * checklist tasks into banners at once and queues the rest for a coroutine that awaits each
 * dialog. A banner measures, paints and fades itself in, but the host owns its position: each step
 * of the entrance emits moved, and place lays out the whole stack again. Closing a card and
 * running out its time both end in the host's remove.
 */
#include "widgets/notices/in_app_reminder_host.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "state/notifications/notification_service.h"
#include "widgets/dialogs/micro_checklist_dialog.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Room around the card for its shadow.
constexpr QMargins kShadow{3, 1, 3, 5};
constexpr int kIconSize = 22;
constexpr int kCloseSize = 32;
// Measuring and painting both wrap to this limit, so the card's height matches the text drawn in
// it.
constexpr int kBodyLines = 2;
// Where a banner starts, as a share of its height above its place.
constexpr double kEntranceRise = 0.4;
constexpr double kShadowOpacity = 0.18;

const TextStyle kTitleStyle{14, 20, 600, 0.1};
const TextStyle kBodyStyle{12.5, 17, 400, 0.2};

const Theme& themeOf(const QWidget* widget) { return ThemeScope::of(widget); }

}  // namespace

ReminderBanner::ReminderBanner(InAppAlert alert, std::function<void(ReminderBanner*)> onDismiss,
                               QWidget* parent)
    : QWidget(parent), alert_(std::move(alert)) {
  setObjectName(QStringLiteral("reminderBanner"));
  setAttribute(Qt::WA_NoSystemBackground);
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("reminderBannerClose"));
  close_->setAutoRaise(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setToolTip(QStringLiteral("Dismiss"));
  close_->setAccessibleName(QStringLiteral("Dismiss"));
  close_->setFixedSize(kCloseSize, kCloseSize);
  close_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  // The banner never removes itself; it hands itself to the callback, and the host takes it off
  // the stack.
  connect(close_, &QToolButton::clicked, this, [this, onDismiss = std::move(onDismiss)] {
    if (onDismiss) onDismiss(this);
  });
  setAccessibleName(alert_.title);
  setAccessibleDescription(alert_.body);
  if (ThemeScope* themes = ThemeScope::maybeOf(parent))
    connect(themes, &ThemeScope::changed, this, &ReminderBanner::dress);
  // Starts fully transparent, so nothing shows before the entrance begins. The widget owns the
  // effect once it is set, and setProgress drops it at the end.
  auto* fade = new QGraphicsOpacityEffect(this);
  fade->setOpacity(0);
  setGraphicsEffect(fade);
  dress();
}

// How far above its resting place the banner sits now. At a height of 80 it starts 32 pixels up;
// halfway through, the curve is at 0.875 and only 4 are left; at full progress it is 0.
int ReminderBanner::entranceOffset() const {
  const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress_);
  return static_cast<int>(std::lround(kEntranceRise * height() * (1 - eased)));
}

// Gives the left edge, top and width of the text column; the height is left at 0 for callers to
// work out. The right side keeps room for the close button with 4 pixels either side, and the
// width is at least 1 however narrow the card gets.
QRect ReminderBanner::textRect(int width) const {
  const QRect card = QRect(0, 0, width, 0).marginsRemoved(kShadow);
  const int left = card.left() + tokens::kSpaceLg + kIconSize + tokens::kSpaceLg;
  const int right = card.right() - 4 - kCloseSize - 4;
  return QRect(left, card.top() + tokens::kSpaceLg, std::max(1, right - left), 0);
}

// Adds up one title line and the wrapped body, takes at least the close button's height, then adds
// the padding and the shadow's room. It must use the same fonts, wrapping and gaps as paintEvent,
// or the text would no longer fit the card.
int ReminderBanner::heightForWidth(int width) const {
  const Theme& t = themeOf(this);
  const QFont title = t.font(kTitleStyle);
  const QFont body = t.font(kBodyStyle);
  int text = QFontMetrics(title).lineSpacing();
  if (!alert_.body.isEmpty()) {
    const auto lines = wrappedLines(alert_.body, body, textRect(width).width(), kBodyLines).size();
    text += tokens::kSpace2xs + static_cast<int>(lines) * QFontMetrics(body).lineSpacing();
  }
  const int content = std::max(text, kCloseSize);
  return content + 2 * tokens::kSpaceLg + kShadow.top() + kShadow.bottom();
}

QSize ReminderBanner::sizeHint() const {
  return {InAppReminderHost::kMaxBannerWidth, heightForWidth(InAppReminderHost::kMaxBannerWidth)};
}

void ReminderBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown again, for instance with its window; the entrance plays just once.
  if (entered_ || entrance_) return;
  const int duration = animation::scaledMs(kEntrance);
  // With animation scaled down to nothing the banner jumps to its end state, which also removes
  // the transparent effect that would otherwise keep it invisible.
  if (duration <= 0) {
    setProgress(1);
    return;
  }
  entrance_ = new QVariantAnimation(this);
  entrance_->setObjectName(QStringLiteral("bannerEntrance"));
  entrance_->setStartValue(0.0);
  entrance_->setEndValue(1.0);
  entrance_->setDuration(duration);
  // Linear, for the fade; the slide eases out on top of it.
  entrance_->setEasingCurve(QEasingCurve::Linear);
  connect(entrance_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& t) { setProgress(t.toDouble()); });
  // From the frame after the one it first appears in.
  QTimer::singleShot(0, entrance_, [animation = entrance_] { animation->start(); });
}

// Moves the entrance to t, limited to 0 to 1. The progress is stored before moved is emitted,
// because the host answers that signal by reading entranceOffset.
void ReminderBanner::setProgress(double t) {
  progress_ = std::clamp(t, 0.0, 1.0);
  if (progress_ >= 1) {
    entered_ = true;
    // Drawn straight again once it is opaque.
    setGraphicsEffect(nullptr);
  } else if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
    fade->setOpacity(progress_);
  }
  emit moved();
}

void ReminderBanner::dress() {
  const ThemeScope* scope = ThemeScope::maybeOf(this);
  if (!scope) return;
  const Theme& t = scope->theme();
  // The colour is baked into the icon, so a theme change needs a new one; the other colours are
  // looked up at each paint.
  close_->setIcon(glyphIcon(Glyph::close, t.color(t.colors.onSurfaceVariant), tokens::kIconMd));
  update();
}

void ReminderBanner::paintEvent(QPaintEvent*) {
  const Theme& t = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).marginsRemoved(kShadow);
  const double radius = t.radii.medium;
  // A soft shadow below: a few widening, fainter outlines.
  const QColor shadow = t.color(t.colors.shadow);
  p.setPen(Qt::NoPen);
  // Drawn from the widest to the narrowest, at opacities 0.06, 0.09 and 0.18, so the shade deepens
  // towards the card. The widest reaches 3 pixels to the sides, 1 above and 4 below, which stays
  // inside kShadow.
  for (int i = 3; i >= 1; --i) {
    p.setBrush(withAlpha(shadow, kShadowOpacity / i));
    p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 1), radius + i, radius + i);
  }
  p.setBrush(t.color(t.colors.surfaceContainerHigh));
  p.drawRoundedRect(card, radius, radius);

  const QRectF icon(card.left() + tokens::kSpaceLg, card.center().y() - kIconSize / 2.0, kIconSize,
                    kIconSize);
  glyphIcon(Glyph::notificationsActive, t.color(t.colors.primary), kIconSize)
      .paint(&p, icon.toRect());

  const QRect text = textRect(width());
  const QFont titleFont = t.font(kTitleStyle);
  const QFont bodyFont = t.font(kBodyStyle);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics bodyMetrics(bodyFont);
  const QStringList body =
      alert_.body.isEmpty() ? QStringList()
                            : wrappedLines(alert_.body, bodyFont, text.width(), kBodyLines);
  const int textHeight =
      titleMetrics.lineSpacing() +
      (body.isEmpty() ? 0 : tokens::kSpace2xs + int(body.size()) * bodyMetrics.lineSpacing());
  // Title and body are centred as one block, so a card without a body has its title in the middle.
  int top = static_cast<int>(card.center().y()) - textHeight / 2;
  p.setFont(titleFont);
  p.setPen(t.color(t.colors.onSurface));
  p.drawText(QRect(text.left(), top, text.width(), titleMetrics.lineSpacing()),
             Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(alert_.title, Qt::ElideRight, text.width()));
  top += titleMetrics.lineSpacing() + tokens::kSpace2xs;
  p.setFont(bodyFont);
  p.setPen(t.color(t.colors.onSurfaceVariant));
  for (const QString& line : body) {
    p.drawText(QRect(text.left(), top, text.width(), bodyMetrics.lineSpacing()),
               Qt::AlignLeft | Qt::AlignVCenter, line);
    top += bodyMetrics.lineSpacing();
  }
}

void ReminderBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRect card = rect().marginsRemoved(kShadow);
  // QRect::right() is the last pixel inside, so taking off 3 leaves a gap of 4, matching textRect.
  // The added 1 offsets center() rounding up the card: a card of 40 from y 1 puts the button at 5,
  // with 4 pixels above and below.
  close_->move(card.right() - 3 - kCloseSize, card.center().y() - kCloseSize / 2 + 1);
}

InAppReminderHost::InAppReminderHost(NotificationService& service,
                                     std::function<QWidget*()> navigator, QWidget* window)
    : QWidget(window), service_(&service), navigator_(std::move(navigator)) {
  setObjectName(QStringLiteral("inAppReminderHost"));
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  // A child widget is not told when its parent is resized, so the host watches the window's
  // events.
  window->installEventFilter(this);
  connect(&service, &NotificationService::inAppTickChanged, this, &InAppReminderHost::onAlerts);
  if (ThemeScope* themes = ThemeScope::maybeOf(window)) {
    // The text sizes may have changed with the theme.
    connect(themes, &ThemeScope::changed, this, &InAppReminderHost::place);
  }
  // What was queued before the host existed, once the first frame is up.
  QTimer::singleShot(0, this, &InAppReminderHost::onAlerts);
}

void InAppReminderHost::onAlerts() {
  if (!service_) return;
  // Draining may yield several alerts at once; checklist alerts are only collected here and
  // started together after the loop.
  for (const InAppAlert& alert : service_->drainInAppAlerts()) {
    if (alert.checklistTaskIds.isEmpty())
      pushBanner(alert);
    else
      checklists_.append(alert);
  }
  if (!checklists_.isEmpty()) {
    // The coroutine runs up to its first wait and then returns here, so handling alerts does not
    // wait for the dialogs.
    [[maybe_unused]] auto run = showChecklists();
  }
}

void InAppReminderHost::pushBanner(const InAppAlert& alert) {
  auto* banner = new ReminderBanner(alert, [this](ReminderBanner* b) { remove(b); }, this);
  connect(banner, &ReminderBanner::moved, this, &InAppReminderHost::place);
  // The timer is the banner's child and goes with it, so it cannot fire for a banner already
  // deleted.
  auto* life = new QTimer(banner);
  life->setObjectName(QStringLiteral("bannerLife"));
  life->setSingleShot(true);
  connect(life, &QTimer::timeout, this, [this, banner] { remove(banner); });
  life->start(kBannerLife);
  banners_.append(banner);
  // Placed before it is shown, so the card does not flash at a default size and position; this
  // also makes the host itself visible.
  place();
  banner->show();
  raise();
}

void InAppReminderHost::remove(ReminderBanner* banner) {
  // A click and the timeout can both ask for the same banner. Whichever comes second no longer
  // finds it in the list and stops, so it is hidden and scheduled for deletion once.
  if (!banners_.removeOne(banner)) return;
  banner->hide();
  // Later: the click that got here may still be on its way out of the
  // banner's button.
  banner->deleteLater();
  place();
}

// Works through the queued checklists one dialog at a time. A call made while a dialog is open
// returns at once, and the running loop picks up whatever was appended meanwhile.
QCoro::Task<> InAppReminderHost::showChecklists() {
  if (showingChecklist_) co_return;
  // The host may be destroyed while a dialog is awaited, so after each wait self is tested before
  // a member is touched.
  const QPointer<InAppReminderHost> self(this);
  showingChecklist_ = true;
  try {
    while (self && !checklists_.isEmpty()) {
      // Asked anew for each dialog, since the widget to show it over may have changed during the
      // last one.
      QWidget* context = navigator_ ? navigator_() : nullptr;
      if (!context) {
        // Nothing to show a dialog over: each becomes a banner instead.
        for (const InAppAlert& alert : std::exchange(checklists_, {})) pushBanner(alert);
        break;
      }
      // Taken off the list and kept as a local before the wait, so new alerts can change the list
      // while the dialog is using this one.
      const InAppAlert alert = checklists_.takeFirst();
      co_await showMicroChecklistDialog(context, alert);
    }
  } catch (...) {
    // Cleared on failure too; left set, it would block later checklists.
    if (self) showingChecklist_ = false;
    throw;
  }
  if (self) showingChecklist_ = false;
}

// Stacks the banners from the top in list order, centred in the window, and fits the host around
// them. Safe to repeat, it runs on each entrance step, resize, theme change, arrival and removal.
void InAppReminderHost::place() {
  const QWidget* window = parentWidget();
  const int width = std::clamp(window->width() - 2 * kGap, 0, kMaxBannerWidth);
  QRegion shown;
  int y = kGap;
  for (ReminderBanner* banner : banners_) {
    const int height = banner->heightForWidth(width);
    // Resized before it is moved, because entranceOffset is a share of the current height.
    banner->resize(width, height);
    banner->move(0, y - banner->entranceOffset());
    shown += banner->geometry();
    // Advances by the resting height, not the shifted position, so the cards below stay put while
    // one slides in.
    y += height + kGap;
  }
  setGeometry((window->width() - width) / 2, 0, width, y);
  // Between and beside the cards the screen below takes the pointer.
  if (!shown.isEmpty()) setMask(shown);
  setVisible(!banners_.isEmpty());
}

bool InAppReminderHost::eventFilter(QObject* watched, QEvent* event) {
  // The base class's result is passed on, so the window still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize && !banners_.isEmpty()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace lumenfold
