// Invitations to other people's events, drawn at their time with the
// answer buttons, and accepted ones with a spinner until their event
// arrives.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/event_invites.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/schedule_overlays.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

// The invitations' grey, the same in every theme.
constexpr QRgb kInviteGrey = 0xFF828282;
constexpr double kInviteFillAlpha = 0.14;
constexpr double kBorderWidth = 1.5;
// The lowest a block gets: less the 2 px inset above and below, 40 px remain for a 32 px button.
constexpr double kMinHeight = 44;
// Columns narrower than this show the name without the caption line.
constexpr double kNarrowWidth = 150;
// From this height the two buttons stand one above the other, needing 64 of the 80 px inside;
// lower blocks have them side by side.
constexpr double kStackedHeight = 84;
constexpr double kButtonSize = 32;
constexpr double kGroupIconSize = tokens::kIconXs;
constexpr double kSpinnerSize = 16;
constexpr double kSpinnerSpace = 6;
// 360 degrees in 1000 ms, one turn a second.
constexpr double kSpinnerDegreesPerMs = 0.36;
constexpr double kShadowAlpha = 0.07;

// The steady clock never jumps, so a change of the system time does not make the spinner skip.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ScheduleOverlays::attachInvites() {
  if (!view_.canvas_) return;
  // Looked up again on each call, so this can be called repeatedly; it does nothing while the
  // service stays the same.
  EventInvites* found = EventInvites::maybeOf(&view_);
  if (found == invites_) return;
  // Cuts only the old service's signals to the canvas, so its later changes no longer cause
  // repaints.
  if (invites_) disconnect(invites_, nullptr, view_.canvas_, nullptr);
  invites_ = found;
  if (invites_)
    connect(invites_, &EventInvites::changed, view_.canvas_, qOverload<>(&QWidget::update));
  // Needed also when no service was found, so that blocks of the old one disappear.
  view_.canvas_->update();
}

QList<ScheduleOverlays::InviteBlock> ScheduleOverlays::inviteBlocks() const {
  if (!invites_) return {};
  QList<InviteBlock> blocks;
  const auto add = [&](const QList<EventInvite>& invites, bool pending) {
    for (const EventInvite& invite : invites) {
      // An invitation without a slot has no time to be drawn at.
      if (!invite.slot) continue;
      const DateTime day = geo_.logical(invite.slot->start);
      // The loop does not stop at a match: an invitation gets a block in each column that shows
      // its day and is wide enough.
      for (int j = 0; j < geo_.columnCount(); ++j) {
        const double w = geo_.colWX(j);
        if (w < ScheduleView::kMinColumnWidth || !sameDay(geo_.dateOfCol(j), day)) continue;
        InviteBlock b{invite.shareId, invite.name, j, pending};
        // The block starts 3 px into the column and ends 7 px before its right side. At one pixel
        // a minute a 30 minute invitation would be 30 high and is stretched to 44.
        b.rect = QRectF(geo_.colLeftX(j) + 3, geo_.minutesToY(geo_.winMinutes(invite.slot->start)),
                        std::max(w - 10, 0.0),
                        std::max(geo_.minutesToY(invite.slot->minutes), kMinHeight));
        if (w >= kNarrowWidth)
          b.caption = QStringLiteral("Invitation · ") + fmtTime(invite.slot->start);
        // The same insets as in paintInviteBlock; if they differed, text and buttons would no
        // longer line up.
        const QRectF inner = b.rect.adjusted(8, 2, -4, -2);
        const double cy = inner.center().y();
        // With the inner right side at 100 and the centre at y 50, stacked buttons share x 68 to
        // 100, accept at y 18 to 50 and decline at 50 to 82. Side by side, accept takes x 36 to 68
        // and decline 68 to 100.
        if (!pending) {
          b.spinner = QRectF(inner.right() - kSpinnerSpace - kSpinnerSize, cy - kSpinnerSize / 2,
                             kSpinnerSize, kSpinnerSize);
        } else if (b.rect.height() >= kStackedHeight) {
          b.accept =
              QRectF(inner.right() - kButtonSize, cy - kButtonSize, kButtonSize, kButtonSize);
          b.decline = b.accept.translated(0, kButtonSize);
        } else {
          b.decline =
              QRectF(inner.right() - kButtonSize, cy - kButtonSize / 2, kButtonSize, kButtonSize);
          b.accept = b.decline.translated(-kButtonSize, 0);
        }
        blocks.append(std::move(b));
      }
    }
  };
  // Pending ones go first, so an accepted one that overlaps them is painted on top and is hit
  // first.
  add(invites_->pendingEventInvites(), true);
  add(invites_->materializingEventInvites(), false);
  return blocks;
}

std::optional<ScheduleOverlays::Hit> ScheduleOverlays::inviteAt(QPointF content) const {
  if (!invites_) return std::nullopt;
  // Built the same way as for painting, so the areas hit are the ones drawn.
  const QList<InviteBlock> blocks = inviteBlocks();
  const bool busy = invites_->busy();
  // Later blocks lie above earlier ones.
  for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
    if (!it->rect.contains(content)) continue;
    // A disabled button leaves the tap to its block.
    if (it->pending && !busy) {
      if (it->accept.contains(content)) return Hit{Hit::Kind::accept, it->shareId, it->accept};
      if (it->decline.contains(content)) return Hit{Hit::Kind::decline, it->shareId, it->decline};
    }
    // An accepted invitation answers as arriving over its whole block, its spinner included.
    return Hit{it->pending ? Hit::Kind::invite : Hit::Kind::arriving, it->shareId, it->rect};
  }
  return std::nullopt;
}

bool ScheduleOverlays::spinnerRunning() const { return spinnerTimer_->isActive(); }

void ScheduleOverlays::paintInvites(QPainter& p, const QRect& exposed) {
  if (!invites_) return;
  const bool busy = invites_->busy();
  bool spinning = false;
  for (const InviteBlock& block : inviteBlocks()) {
    // The margin takes in the shadow, which reaches about 2 px below the block; without it a
    // repaint of just that strip would leave the shadow out.
    if (!block.rect.adjusted(-2, -2, 2, 4).intersects(exposed)) continue;
    paintInviteBlock(p, block, busy);
    spinning = spinning || !block.pending;
  }
  // Painted means on screen: the spinner turns until none is.
  if (spinning && !spinnerTimer_->isActive()) {
    // Set only when the timer was idle, so a repaint for another reason does not throw a turning
    // spinner back to its start.
    spinnerStartMs_ = steadyMs();
    spinnerTimer_->start();
  }
}

void ScheduleOverlays::onSpinnerTick() {
  const QRect visible = view_.canvas_->visibleRegion().boundingRect();
  bool any = false;
  for (const InviteBlock& block : inviteBlocks()) {
    if (block.pending) continue;
    // Just the spinner's box is repainted on a tick, not the block around it.
    const QRect dirty = view_.layerDirtyRect(block.spinner);
    if (!dirty.intersects(visible)) continue;
    view_.canvas_->update(dirty);
    any = true;
  }
  // Spinners scrolled out of view stop the timer; paintInvites starts it again when such a block
  // is next painted.
  if (!any) spinnerTimer_->stop();
}

void ScheduleOverlays::paintInviteBlock(QPainter& p, const InviteBlock& block, bool busy) {
  const Theme& t = view_.theme();
  const QColor grey = QColor::fromRgba(kInviteGrey);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A low card: a soft shadow mostly below it.
  const QColor shadow = t.color(t.colors.shadow);
  for (int i = 1; i <= 3; ++i) {
    p.setBrush(withAlpha(shadow, kShadowAlpha));
    p.drawRoundedRect(block.rect.adjusted(-0.5 * i + 1, 0.5 * i, 0.5 * i - 1, 0.7 * i),
                      tokens::kRadiusTile, tokens::kRadiusTile);
  }
  // An opaque base comes first, as the grey tint on top covers only 14 percent and the shadow and
  // grid would show through.
  p.setBrush(t.color(t.colors.surface));
  p.drawRoundedRect(block.rect, tokens::kRadiusTile, tokens::kRadiusTile);
  p.setBrush(withAlpha(grey, kInviteFillAlpha));
  // Holds the same kind, id and rectangle that inviteAt returns for the block, so it can be
  // compared with the hovered and pressed hits.
  const Hit self{Hit::Kind::invite, block.shareId, block.rect};
  p.drawRoundedRect(block.rect, tokens::kRadiusTile, tokens::kRadiusTile);
  if (block.pending && (hover_ == self || press_ == self)) {
    p.setBrush(
        withAlpha(t.color(t.colors.onSurface), press_ == self ? kPressedLayer : kHoverLayer));
    p.drawRoundedRect(block.rect, tokens::kRadiusTile, tokens::kRadiusTile);
  }
  p.setPen(QPen(grey, kBorderWidth));
  p.setBrush(Qt::NoBrush);
  // Half the pen width, 0.75 px, moves the outline inwards so that all of it stays inside the
  // block.
  const double half = kBorderWidth / 2;
  p.drawRoundedRect(block.rect.adjusted(half, half, -half, -half), tokens::kRadiusTile - half,
                    tokens::kRadiusTile - half);

  QPainterPath clip;
  clip.addRoundedRect(block.rect, tokens::kRadiusTile, tokens::kRadiusTile);
  // Intersecting keeps a clip the painter already has; replacing it could let the block paint
  // outside that area.
  p.setClipPath(clip, Qt::IntersectClip);
  const QRectF inner = block.rect.adjusted(8, 2, -4, -2);
  // The text ends at the leftmost button, in either arrangement, or just before the spinner.
  const double textRight = block.pending ? std::min(block.accept.left(), block.decline.left())
                                         : block.spinner.left() - kSpinnerSpace;
  const double textWidth = std::max(textRight - inner.left(), 0.0);

  const QFont nameFont = t.font(TextStyle{12.5, 16, 600, 0});
  const QFont captionFont = t.font(t.text.labelSmall);
  const QFontMetricsF nameMetrics(nameFont);
  const QFontMetricsF captionMetrics(captionFont);
  const double nameLine = std::max(kGroupIconSize, nameMetrics.height());
  const double captionLine = block.caption ? captionMetrics.height() : 0;
  // Name and caption are centred as one group; without a caption its height is 0 and the name
  // alone is centred.
  double y = inner.center().y() - (nameLine + captionLine) / 2;
  const QColor ink = t.color(t.colors.onSurface);
  glyphIcon(Glyph::groupOutlined, grey, static_cast<int>(kGroupIconSize))
      .paint(&p, QRectF(inner.left(), y + (nameLine - kGroupIconSize) / 2, kGroupIconSize,
                        kGroupIconSize)
                     .toRect());
  const double nameLeft = inner.left() + kGroupIconSize + 4;
  const double nameWidth = std::max(textRight - nameLeft, 0.0);
  p.setFont(nameFont);
  p.setPen(ink);
  p.drawText(QRectF(nameLeft, y, nameWidth, nameLine), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(block.name, Qt::ElideRight, nameWidth));
  y += nameLine;
  if (block.caption) {
    p.setFont(captionFont);
    p.drawText(QRectF(inner.left(), y, textWidth, captionLine), Qt::AlignLeft | Qt::AlignVCenter,
               captionMetrics.elidedText(*block.caption, Qt::ElideRight, textWidth));
  }
  if (block.pending) {
    paintAnswerButton(p, block.accept, true, !busy,
                      Hit{Hit::Kind::accept, block.shareId, block.accept});
    paintAnswerButton(p, block.decline, false, !busy,
                      Hit{Hit::Kind::decline, block.shareId, block.decline});
  } else {
    paintSpinner(p, block.spinner);
  }
  p.restore();
}

// Accept: a filled tonal button with a check mark; Decline: an outlined one
// with a cross.
void ScheduleOverlays::paintAnswerButton(QPainter& p, const QRectF& box, bool accept, bool enabled,
                                         const Hit& hit) {
  const Theme& t = view_.theme();
  const QColor onSurface = t.color(t.colors.onSurface);
  // Half a pixel on each side keeps the 1 px outline of Decline within the box.
  const QRectF circle = box.adjusted(0.5, 0.5, -0.5, -0.5);
  QColor ink;
  if (accept) {
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? t.color(t.colors.secondaryContainer) : withAlpha(onSurface, 0.12));
    ink = enabled ? t.color(t.colors.onSecondaryContainer) : withAlpha(onSurface, 0.38);
  } else {
    p.setPen(QPen(enabled ? t.color(t.colors.outline) : withAlpha(onSurface, 0.12), 1));
    p.setBrush(Qt::NoBrush);
    ink = enabled ? t.color(t.colors.onSurfaceVariant) : withAlpha(onSurface, 0.38);
  }
  p.drawEllipse(circle);
  // A disabled button shows neither hover nor press, matching inviteAt, which does not report it.
  // A press wins over a hover.
  if (enabled && (hover_ == hit || press_ == hit)) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(ink, press_ == hit ? kPressedLayer : kHoverLayer));
    p.drawEllipse(circle);
  }
  const QRectF icon(box.center() - QPointF(tokens::kIconMd / 2.0, tokens::kIconMd / 2.0),
                    QSizeF(tokens::kIconMd, tokens::kIconMd));
  glyphIcon(accept ? Glyph::check : Glyph::close, ink, tokens::kIconMd).paint(&p, icon.toRect());
}

void ScheduleOverlays::paintSpinner(QPainter& p, const QRectF& box) {
  const Theme& t = view_.theme();
  const double turned = static_cast<double>(steadyMs() - spinnerStartMs_) * kSpinnerDegreesPerMs;
  // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus turns the spinner
  // clockwise: after 250 ms it is 90 degrees on and starts at -1440. The remainder keeps the
  // number small however long it runs.
  const int start = static_cast<int>(-std::fmod(turned, 360.0) * 16);
  p.setPen(QPen(t.color(t.colors.primary), tokens::kStroke, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  const double inset = tokens::kStroke / 2;
  // Three quarters of a circle; the gap is what makes the turning visible.
  p.drawArc(box.adjusted(inset, inset, -inset, -inset), start, 270 * 16);
}

QCoro::Task<> ScheduleOverlays::answerInvite(QString shareId, bool accept) {
  const QPointer<EventInvites> service = invites_;
  if (!service) co_return;
  // The view can be destroyed while the answer is awaited, so it is watched from before the wait.
  // After it only the two guarded pointers and locals are used, no members.
  const QPointer<ScheduleView> self(&view_);
  const bool answered = co_await service->answerShareInvite(shareId, accept);
  // Success needs no message here; with the view gone there is nowhere to show one.
  if (answered || !self) co_return;
  std::optional<QString> error = service ? service->errorText() : std::nullopt;
  // Stands in when the service has gone or gives no text, so a failed answer is not passed over in
  // silence.
  if (!error || error->isEmpty()) error = QStringLiteral("Couldn't answer the invitation.");
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(self))
    messenger->showSnackBar(*error);
}

QCoro::Task<> ScheduleOverlays::previewInvite(QString shareId) {
  const QPointer<EventInvites> service = invites_;
  if (!service) co_return;
  // The id is a by-value parameter and so lives in the coroutine's frame for the whole wait,
  // whatever becomes of the caller's string.
  co_await service->showSharedEventPreview(&view_, shareId);
}

}  // namespace lumenfold
