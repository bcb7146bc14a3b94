// Between consecutive events of a batch: the bar and the button that binds
// or unbinds them; and the pointer over both overlays.
#include <QContextMenuEvent>
#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/services/batch_event_runs.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/schedule_overlays.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

// Columns narrower than this get no links at all, neither drawn nor clickable.
constexpr double kMinLinkColumnWidth = 40;
constexpr double kLinkButtonSize = 20;
constexpr double kLinkIconSize = tokens::kIconXxs;
constexpr double kBarWidth = 2;
// Centres the bar under the button: (20 - 2) / 2 = 9.
constexpr double kBarInset = 9;
constexpr double kBarAlpha = 0.55;
// The two outline strengths are also the end points of the fade, and paintBatchLinks() compares
// against them to tell a button at rest.
constexpr double kBoundOutlineAlpha = 0.7;
constexpr double kLooseOutlineAlpha = 0.35;
constexpr int kLinkTooltipDelayMs = 600;
constexpr std::chrono::milliseconds kLinkFadeDuration{200};

// A week can show hundreds of buttons; their two icons are drawn once per
// colour.
const QIcon& linkIcon(Glyph glyph, const QColor& color) {
  // The key holds the glyph in the upper 32 bits and the ARGB colour in the lower 32. The returned
  // reference lasts only until a later call inserts or clears, so it should be used at once.
  static QHash<quint64, QIcon> icons;
  const quint64 key = (quint64(static_cast<int>(glyph)) << 32) | color.rgba();
  auto it = icons.find(key);
  if (it == icons.end() && icons.size() >= 64) {
    // A theme transition passes through many colours: start over.
    icons.clear();
    // Clearing invalidates the iterator, so it is set to the new end for the test below.
    it = icons.end();
  }
  if (it == icons.end())
    it = icons.insert(key, glyphIcon(glyph, color, static_cast<int>(kLinkIconSize)));
  return *it;
}

// Everything that decides a button's appearance. A new field that can vary at rest must also go
// into the key of restingLinkButton(), or buttons would share the wrong picture.
struct LinkButtonLook {
  bool bound = true;
  QColor outline;
  QColor fill;
  QColor icon;
  // The hover or press layer; invalid at rest.
  QColor ink;
};

// A link button with its top-left at the origin.
void paintLinkButton(QPainter& p, const LinkButtonLook& look) {
  p.setRenderHint(QPainter::Antialiasing);
  // The half-unit inset keeps the 1-wide pen inside the 20-unit square: the line runs from 0.5 to
  // 19.5 and its outer edge from 0 to 20.
  const QRectF circle(0.5, 0.5, kLinkButtonSize - 1, kLinkButtonSize - 1);
  p.setPen(QPen(look.outline, 1));
  p.setBrush(look.fill);
  p.drawEllipse(circle);
  // The ink goes over the fill but under the icon, so the glyph keeps its full colour while
  // hovered or pressed.
  if (look.ink.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.ink);
    p.drawEllipse(circle);
  }
  const double inset = (kLinkButtonSize - kLinkIconSize) / 2;
  linkIcon(look.bound ? Glyph::link : Glyph::linkOff, look.icon)
      .paint(&p, QRectF(inset, inset, kLinkIconSize, kLinkIconSize).toRect());
}

// Call this only with an invalid ink: the key leaves it out, so a hovered look would be cached and
// handed out as the resting one.
const QPixmap& restingLinkButton(const LinkButtonLook& look, double dpr) {
  static QHash<QString, QPixmap> pictures;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(look.bound)
                          .arg(look.outline.rgba())
                          .arg(look.fill.rgba())
                          .arg(look.icon.rgba())
                          .arg(dpr);
  auto it = pictures.find(key);
  if (it != pictures.end()) return *it;
  if (pictures.size() >= 16) pictures.clear();
  // The picture is sized in device pixels, rounded up: at a ratio of 1.25 a 20-unit button needs
  // 25 pixels. Setting the ratio on the pixmap lets the painting go on in logical units.
  const int side = static_cast<int>(std::ceil(kLinkButtonSize * dpr));
  QPixmap picture(side, side);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  QPainter q(&picture);
  paintLinkButton(q, look);
  // The painter must finish before the pixmap is copied into the cache.
  q.end();
  return *pictures.insert(key, picture);
}

}  // namespace

ScheduleOverlays::ScheduleOverlays(ScheduleView& view)
    : QObject(&view), view_(view), geo_(view.geo_) {
  linkTipTimer_ = new QTimer(this);
  linkTipTimer_->setObjectName(QStringLiteral("linkTip"));
  linkTipTimer_->setSingleShot(true);
  linkTipTimer_->setInterval(kLinkTooltipDelayMs);
  connect(linkTipTimer_, &QTimer::timeout, this, [this] {
    // The pointer may have moved on, or the event been removed, during the delay, so both are
    // looked up afresh.
    if (!hover_ || hover_->kind != Hit::Kind::link) return;
    const auto e = view_.app_.eventById(hover_->id);
    if (!e) return;
    const QRect at = view_.layerDirtyRect(hover_->rect);
    QToolTip::showText(view_.canvas_->mapToGlobal(QPoint(at.center().x(), at.bottom())),
                       e->batchBound
                           ? QStringLiteral("Batched — these move together. Tap to unlink.")
                           : QStringLiteral("Unlinked — tap to move together again."),
                       view_.canvas_);
  });
  linkFade_ = new QVariantAnimation(this);
  linkFade_->setStartValue(0.0);
  linkFade_->setEndValue(1.0);
  const auto repaintFading = [this] {
    // Walks the list built last and repaints just the buttons in mid-fade, not the whole canvas.
    for (const BatchLink& link : std::as_const(linkCache_.links))
      if (linkFadeFrom_.contains(link.belowId))
        view_.canvas_->update(view_.layerDirtyRect(link.button));
  };
  connect(linkFade_, &QVariantAnimation::valueChanged, this, repaintFading);
  connect(linkFade_, &QVariantAnimation::finished, this, [this, repaintFading] {
    // Repaint before clearing: the repaint picks its buttons by the ids in linkFadeFrom_, and an
    // empty map would match none.
    repaintFading();
    linkFadeFrom_.clear();
  });
  spinnerTimer_ = new QTimer(this);
  spinnerTimer_->setInterval(33);
  connect(spinnerTimer_, &QTimer::timeout, this, &ScheduleOverlays::onSpinnerTick);
  // An event dragged in from the drag manager hides the links as the
  // in-grid drags do; only the links themselves repaint.
  connect(&view_, &ScheduleView::moveHoverChanged, this, [this] {
    // The signal also comes while the hover merely moves; only its appearing or vanishing changes
    // whether links show.
    if (view_.moveHover().has_value() == moveHoverShown_) return;
    moveHoverShown_ = view_.moveHover().has_value();
    // Reads the cache directly because batchLinks() returns an empty list while links are hidden,
    // which would leave the old ones standing on the canvas.
    for (const BatchLink& link : std::as_const(linkCache_.links)) {
      view_.canvas_->update(view_.layerDirtyRect(link.button));
      if (link.bar) view_.canvas_->update(view_.layerDirtyRect(*link.bar));
    }
  });
  view_.setLayerPainter(ScheduleView::Layer::BatchLinks,
                        [this](QPainter& p, const QRect& exposed) { paintBatchLinks(p, exposed); });
  view_.setLayerPainter(ScheduleView::Layer::Invites,
                        [this](QPainter& p, const QRect& exposed) { paintInvites(p, exposed); });
}

// Painting and hit testing both go through batchLinks(), which asks this first, so a hidden link
// cannot be clicked either.
bool ScheduleOverlays::linksHidden() const {
  return !view_.settings_.batchLinks || view_.dragging_ || view_.moveHover().has_value();
}

const QList<ScheduleOverlays::BatchLink>& ScheduleOverlays::batchLinks() const {
  static const QList<BatchLink> none;
  if (linksHidden()) return none;
  LinkCache& c = linkCache_;
  // The cached list holds while data, preview, zoom and columns are unchanged. Anything new that
  // affects a link's place or state must join this key. Panning is left out on purpose: the
  // rectangles are in content coordinates and input() takes the pan off the pointer instead.
  if (c.dataGen == view_.dataGen_ && c.previewGen == view_.previewGen_ && c.zoom == geo_.zoom &&
      c.lefts == geo_.colLefts && c.widths == geo_.colWidths)
    return c.links;
  c = LinkCache{view_.dataGen_, view_.previewGen_, geo_.zoom, geo_.colLefts, geo_.colWidths, {}};
  const auto& colEvents = view_.layout_.columnEvents();
  for (int j = 0; j < colEvents.size(); ++j) {
    if (geo_.colWX(j) < kMinLinkColumnWidth) continue;
    const double x = geo_.colLeftX(j);
    for (const BatchGapPair& pair : batchGapSpans(colEvents[j])) {
      // The gap runs from the end of the upper event to the start of the lower. With y1 = 100 and
      // y2 = 140 the button spans 110 to 130, centred on 120, and the bar is 40 tall.
      const double y1 =
          geo_.minutesToY(geo_.winMinutes(pair.above->start) + pair.above->durationMinutes);
      const double y2 = geo_.minutesToY(geo_.winMinutes(pair.below->start));
      // The bound state belongs to the lower event, so its id identifies the link for hover,
      // fading and toggling.
      BatchLink link{
          pair.above->id,
          pair.below->id,
          j,
          pair.below->batchBound,
          std::nullopt,
          QRectF(x, (y1 + y2) / 2 - kLinkButtonSize / 2, kLinkButtonSize, kLinkButtonSize)};
      // Events that touch or overlap leave no room for a bar; they get the button alone.
      if (y2 - y1 > 2) link.bar = QRectF(x + kBarInset, y1, kBarWidth, y2 - y1);
      c.links.append(std::move(link));
    }
  }
  return c.links;
}

void ScheduleOverlays::paintBatchLinks(QPainter& p, const QRect& exposed) {
  const QList<BatchLink>& links = batchLinks();
  if (links.isEmpty()) return;
  const Theme& t = view_.theme();
  const QColor tertiary = t.color(t.colors.tertiary);
  const QColor surface = t.color(t.colors.surface);
  const QColor loose = t.color(t.colors.onSurfaceVariant);
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // All bars are painted before the first button, so that each button covers the bar running
  // behind it.
  for (const BatchLink& link : links)
    if (link.bar && link.bar->intersects(exposed))
      p.fillRect(*link.bar, withAlpha(tertiary, kBarAlpha));
  for (const BatchLink& link : links) {
    // The extra unit on each side takes in antialiased edges.
    if (!link.button.adjusted(-1, -1, 1, 1).intersects(exposed)) continue;
    // This call also records the state shown and may start a fade. With no fade it returns the
    // very constant, so the exact comparison below can choose the cached picture.
    const double outline = linkOutlineAlpha(link);
    const Hit hit{Hit::Kind::link, link.belowId, link.button};
    const bool pressed = press_ == hit;
    const LinkButtonLook look{
        link.bound, withAlpha(tertiary, outline), surface, link.bound ? tertiary : loose,
        pressed || hover_ == hit ? withAlpha(tertiary, pressed ? kPressedLayer : kHoverLayer)
                                 : QColor()};
    // At rest every button of a kind looks the same: one picture each.
    if (look.ink.isValid() || outline != (link.bound ? kBoundOutlineAlpha : kLooseOutlineAlpha)) {
      p.save();
      p.translate(link.button.topLeft());
      paintLinkButton(p, look);
      p.restore();
    } else {
      p.drawPixmap(link.button.topLeft(), restingLinkButton(look, dpr));
    }
  }
  p.restore();
}

// Gives the outline strength for this paint and notices when a link has flipped since it was last
// painted. Going from bound to loose, the value runs from 0.7 to 0.35 and is 0.525 halfway: 0.7 +
// (0.35 - 0.7) * 0.5. A link painted for the first time has no earlier state and shows its final
// strength at once.
double ScheduleOverlays::linkOutlineAlpha(const BatchLink& link) {
  const auto alphaOf = [](bool bound) { return bound ? kBoundOutlineAlpha : kLooseOutlineAlpha; };
  const auto seen = linkBoundShown_.constFind(link.belowId);
  if (seen != linkBoundShown_.cend() && *seen != link.bound) {
    const int ms = animation::scaledMs(kLinkFadeDuration);
    // A scaled duration of zero skips the fade, and the new strength applies immediately.
    if (ms > 0) {
      linkFadeFrom_.insert(link.belowId, alphaOf(*seen));
      // One animation serves all fading links, so a new flip starts the clock again for those
      // still under way. stop() does not emit finished, so their entries in linkFadeFrom_ survive.
      linkFade_->stop();
      linkFade_->setDuration(ms);
      linkFade_->start();
    }
  }
  // Recorded only after the comparison above; done earlier, a flip would never be seen.
  linkBoundShown_.insert(link.belowId, link.bound);
  const double to = alphaOf(link.bound);
  const auto from = linkFadeFrom_.constFind(link.belowId);
  if (from == linkFadeFrom_.cend() || linkFade_->state() != QAbstractAnimation::Running) return to;
  return *from + (to - *from) * linkFade_->currentValue().toDouble();
}

// --- The pointer over the links and the invitations.

std::optional<ScheduleOverlays::Hit> ScheduleOverlays::linkAt(QPointF content) const {
  const QList<BatchLink>& links = batchLinks();
  // Searched backwards because later buttons are painted over earlier ones, so the topmost wins
  // where they overlap.
  for (auto it = links.crbegin(); it != links.crend(); ++it) {
    const QPointF centre = it->button.center();
    const QPointF d = content - centre;
    // Compares squared distances with the squared radius, 20 * 20 / 4 = 100. A point off by (6, 8)
    // still hits, while the corner of the square at (10, 10) gives 200 and misses.
    if (d.x() * d.x() + d.y() * d.y() <= kLinkButtonSize * kLinkButtonSize / 4)
      return Hit{Hit::Kind::link, it->belowId, it->button};
  }
  return std::nullopt;
}

std::optional<ScheduleOverlays::Hit> ScheduleOverlays::overlayAt(QPointF content) const {
  // The invitations lie above the links.
  if (auto hit = inviteAt(content)) return hit;
  return linkAt(content);
}

// Moves within the same target return early, so they do not restart the tip delay. Going from one
// link to another hides the old tip and starts the full delay again.
void ScheduleOverlays::setHover(std::optional<Hit> hit) {
  if (hit == hover_) return;
  if (hover_) view_.canvas_->update(view_.layerDirtyRect(hover_->rect));
  const bool wasLink = hover_ && hover_->kind == Hit::Kind::link;
  hover_ = std::move(hit);
  if (hover_) view_.canvas_->update(view_.layerDirtyRect(hover_->rect));
  if (wasLink) QToolTip::hideText();
  if (hover_ && hover_->kind == Hit::Kind::link)
    linkTipTimer_->start();
  else
    linkTipTimer_->stop();
}

// A link tap flips the lower event's bound state. Previews and answers run on as coroutines whose
// tasks are not awaited here, and an arriving block ignores taps.
void ScheduleOverlays::activated(const Hit& hit) {
  switch (hit.kind) {
    case Hit::Kind::link:
      view_.app_.toggleEventBatchBound(hit.id);
      return;
    case Hit::Kind::invite: {
      [[maybe_unused]] auto preview = previewInvite(hit.id);
      return;
    }
    case Hit::Kind::arriving:
      return;
    case Hit::Kind::accept:
    case Hit::Kind::decline: {
      [[maybe_unused]] auto answer = answerInvite(hit.id, hit.kind == Hit::Kind::accept);
      return;
    }
  }
}

// A release over what was pressed is a tap on it.
void ScheduleOverlays::releaseAt(QPointF content) {
  // press_ must be set, as it is dereferenced unchecked; both callers in input() test it first. It
  // is emptied before the action runs, so no press is left over if that leads back here.
  const Hit pressed = *std::exchange(press_, std::nullopt);
  view_.canvas_->update(view_.layerDirtyRect(pressed.rect));
  if (overlayAt(content) == pressed) activated(pressed);
}

// Returns true for events the overlays take and false for those left to others. A press taken here
// keeps the moves and the release that follow.
bool ScheduleOverlays::input(QEvent* event) {
  // Only x is shifted by the pan: at a pan of -30, a pointer at x 100 lies over content x 130.
  const auto content = [this](QPointF at) { return at - QPointF(view_.panValue(), 0); };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const auto hit = overlayAt(content(mouse->position()));
      if (!hit) return false;
      // Other mouse buttons over an overlay are taken too, but they start no press.
      if (mouse->button() == Qt::LeftButton) {
        press_ = hit;
        view_.canvas_->update(view_.layerDirtyRect(hit->rect));
        linkTipTimer_->stop();
        QToolTip::hideText();
      }
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (press_) return true;
      // A button held down that was not pressed on an overlay belongs to some other drag, so hover
      // and cursor are left alone.
      if (mouse->buttons() != Qt::NoButton) return false;
      const auto hit = overlayAt(content(mouse->position()));
      setHover(hit);
      if (!hit) {
        // cursorSet_ records that the cursor was set here, so one set elsewhere is not removed.
        if (cursorSet_) view_.canvas_->unsetCursor();
        cursorSet_ = false;
        return false;
      }
      view_.canvas_->setCursor(hit->kind == Hit::Kind::arriving ? Qt::ArrowCursor
                                                                : Qt::PointingHandCursor);
      cursorSet_ = true;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!press_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Releasing another button during a press is swallowed, and the press waits on for the left
      // button.
      if (mouse->button() != Qt::LeftButton) return true;
      releaseAt(content(mouse->position()));
      return true;
    }
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const auto hit = overlayAt(content(help->pos()));
      if (!hit) return false;
      if (hit->kind == Hit::Kind::accept || hit->kind == Hit::Kind::decline)
        QToolTip::showText(
            help->globalPos(),
            hit->kind == Hit::Kind::accept ? QStringLiteral("Accept") : QStringLiteral("Decline"),
            view_.canvas_);
      else if (hit->kind != Hit::Kind::link)
        QToolTip::hideText();
      // The links keep their own, earlier tip.
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      // One finger on a button or a block is a tap there, not a gesture.
      auto* touch = static_cast<QTouchEvent*>(event);
      const QPointF at = touch->points().isEmpty() ? QPointF() : touch->points().first().position();
      if (event->type() == QEvent::TouchBegin) {
        if (touch->points().size() != 1) return false;
        // A touch that begins off the overlays leaves press_ empty, so its updates and end are
        // passed on as well.
        press_ = overlayAt(content(at));
        if (press_) view_.canvas_->update(view_.layerDirtyRect(press_->rect));
        return press_.has_value();
      }
      if (!press_) return false;
      if (event->type() == QEvent::TouchEnd) releaseAt(content(at));
      return true;
    }
    case QEvent::TouchCancel:
      if (press_) view_.canvas_->update(view_.layerDirtyRect(press_->rect));
      // A cancelled touch drops the press without acting on it, and the event is still passed on.
      press_.reset();
      return false;
    case QEvent::ContextMenu:
      return overlayAt(content(static_cast<QContextMenuEvent*>(event)->pos())).has_value();
    case QEvent::Leave:
      setHover(std::nullopt);
      if (cursorSet_) view_.canvas_->unsetCursor();
      cursorSet_ = false;
      return false;
    default:
      return false;
  }
}

// --- The view's side.

void ScheduleView::installOverlays() { overlays_ = new ScheduleOverlays(*this); }

const QList<ScheduleView::BatchLink>& ScheduleView::batchLinks() const {
  // overlays_ is set by installOverlays(), which must have run before this and the two accessors
  // below.
  return overlays_->batchLinks();
}

QList<ScheduleView::InviteBlock> ScheduleView::inviteBlocks() const {
  return overlays_->inviteBlocks();
}

bool ScheduleView::inviteSpinnerRunning() const { return overlays_->spinnerRunning(); }

}  // namespace lumenfold
