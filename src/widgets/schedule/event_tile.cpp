// Event tiles: hit rectangles, cursors, tooltips, badges, the tag-chip
// target and the drag source.
#include "widgets/schedule/event_tile.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "models/calendar.h"
#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/provider_badge.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/micro_visual.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tags/tag_drag.h"
#include "widgets/tags/tag_drag_apply.h"

namespace lumenfold {

namespace {

constexpr double kMinTileHeight = 18;
// The lock badges get a box of 18, 4 more than the 14 of the provider badge.
constexpr double kLockBox = kTileBadgeSize + 4;
constexpr double kTopEdgeHeight = 8;
constexpr double kBottomEdgeHeight = 8;
// Taller than the 8 px for a mouse, as a finger needs a larger target.
constexpr double kTouchBottomEdgeHeight = 14;
// The top strip stops this far from the right side. tileAt tests the strip before the badge, so a
// strip across the full width would take the clicks meant for the badge in that corner.
constexpr double kTopEdgeRightGap = tokens::kSpace2xl;
// Measured on the full height of the duration; below it the tile has no top strip and more of it
// stays body.
constexpr double kTopEdgeMinHeight = 30;

const QString kSyncedTapMessage = QStringLiteral(
    "Synced from your calendar — always locked. Flatten or delete the calendar in Settings to "
    "unlink.");

// The card under the pointer while an event is dragged out of the grid.
class EventDragCard : public QWidget {
 public:
  static constexpr int kShadowRoom = 10;
  static constexpr int kElevation = 6;
  static constexpr int kIcon = 15;

  // Colours and font are taken from the theme once, here, so the card keeps its look for its whole
  // life. The fill falls back to the plain surface when the theme has no surfaceContainerHigh.
  EventDragCard(const Theme& t, std::function<QString()> label)
      : label_(std::move(label)),
        font_(t.font(t.text.bodyMedium)),
        fill_(t.color(t.colors.surfaceContainerHigh ? t.colors.surfaceContainerHigh
                                                    : t.colors.surface)),
        ink_(t.color(t.colors.onSurface)),
        shadow_(t.color(t.colors.shadow)),
        icon_(glyphIcon(Glyph::event, t.color(t.colors.onSurfaceVariant), kIcon)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("eventDragFeedback"));
    relabel();
  }

  // Asks the callback for the text again and fits the card to it, with room for the shadow on each
  // side. A parent wrapped around the card has to be fitted too, or a label that gains a time
  // would be cut off.
  void relabel() {
    text_ = label_();
    setProperty("label", text_);
    const QFontMetrics m(font_);
    setFixedSize(2 * kShadowRoom + 2 * tokens::kSpaceLg + kIcon + tokens::kSpaceSm +
                     m.horizontalAdvance(text_),
                 2 * kShadowRoom + 2 * tokens::kSpaceMd + std::max(kIcon, m.height()));
    if (parentWidget()) parentWidget()->adjustSize();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF card =
        paintRaisedCard(p, rect(), kShadowRoom, kElevation, tokens::kRadiusSm, fill_, shadow_);
    const QRectF inner =
        card.adjusted(tokens::kSpaceLg, tokens::kSpaceMd, -tokens::kSpaceLg, -tokens::kSpaceMd);
    icon_.paint(&p, QRect(int(inner.left()), int(inner.center().y() - kIcon / 2.0), kIcon, kIcon));
    p.setFont(font_);
    p.setPen(ink_);
    p.drawText(inner.adjusted(kIcon + tokens::kSpaceSm, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               text_);
  }

 private:
  std::function<QString()> label_;
  QString text_;
  QFont font_;
  QColor fill_;
  QColor ink_;
  QColor shadow_;
  QIcon icon_;
};

Qt::CursorShape cursorFor(const ScheduleView::TileHit& hit, bool draggable, bool passedThrough) {
  using Part = ScheduleView::TilePart;
  // Handles and the badge decide by themselves; only the body goes on to the lines below the
  // switch. There `draggable` counts for spill blocks alone, while tiles and micro events choose
  // by pass-through.
  switch (hit.part) {
    case Part::grip:
      return Qt::SizeAllCursor;
    case Part::topEdge:
    case Part::bottomEdge:
      return Qt::SizeVerCursor;
    case Part::chainCorner:
      return Qt::SizeBDiagCursor;
    case Part::badge:
      return Qt::ArrowCursor;
    case Part::body:
      break;
  }
  if (hit.kind == ScheduleView::TileKind::spill) return draggable ? Qt::OpenHandCursor : Qt::ArrowCursor;
  return passedThrough ? Qt::ArrowCursor : Qt::OpenHandCursor;
}

}  // namespace

// --- Pure helpers.

TileBadge tileBadge(const TileTraits& t) {
  // The order of the tests is the precedence: compact beats everything, synced beats view-only,
  // and view-only beats the lock. On touch a soft tile ends with no badge, so a lock there means
  // the event is hard.
  if (t.compact) return TileBadge::none;
  if (t.synced) return TileBadge::provider;
  if (!t.editable) return TileBadge::viewOnlyLock;
  return !t.touch || t.hard ? TileBadge::lockToggle : TileBadge::none;
}

bool tileHasGrip(const TileTraits& t) {
  // Stricter than the edge handles in tileParts: a compact or touch tile has no grip but can still
  // have its bottom edge.
  return !t.compact && !t.touch && !t.hard && !t.passedThrough;
}

QString tileBadgeTooltip(const TileTraits& t, const QString& provider) {
  // Switching on tileBadge keeps the text in step with the badge. The hints about a long press
  // appear only with ghostToggle, the same condition badgeHeld checks before it toggles.
  switch (tileBadge(t)) {
    case TileBadge::none:
      return {};
    case TileBadge::viewOnlyLock:
      if (t.ghostToggle && t.ghosted)
        return QStringLiteral("Ghosted (nice to know, just for you) — long-press to restore");
      return QStringLiteral(
                 "Shared — view only. Only the organizer (or an editor) can move or edit it.") +
             (t.ghostToggle ? QStringLiteral(" · long-press to ghost (just for you)") : QString());
    case TileBadge::lockToggle: {
      if (t.ghostToggle && t.ghosted)
        return QStringLiteral("Ghosted (nice to know) — long-press to restore");
      // Touch needs no check for hard here, because tileBadge gives a touch tile the lock only
      // when it is hard.
      const QString base = t.touch  ? QStringLiteral("Hard event (locked) — double-tap to unlock")
                           : t.hard ? QStringLiteral("Hard event (locked) — click to unlock")
                                    : QStringLiteral("Soft event — click to lock in place");
      return base + (t.ghostToggle ? QStringLiteral(" · long-press to ghost") : QString());
    }
    case TileBadge::provider:
      if (!t.ghostToggle) return ProviderBadge::standardTooltip(provider);
      return t.ghosted ? QStringLiteral("Ghosted (nice to know) — long-press to restore")
                       : QStringLiteral(
                             "Synced — long-press to ghost (outline only, skipped by analytics "
                             "and Do Now)");
  }
  return {};
}

TileParts tileParts(const TileTraits& t, const QRectF& r, double fullHeight) {
  // A soft 100 x 40 tile at the origin, with a mouse and not compact, gets its grip at x 0 to 12,
  // y 0 to 28, the chain corner below it at y 28 to 40, and the bottom edge at x 12 to 100, y 32
  // to 40. Without a grip the edges start at the tile's left side.
  TileParts parts;
  const bool grip = tileHasGrip(t);
  const bool handles = !t.hard && !t.passedThrough;
  const double x0 = r.left() + (grip ? kTileGripWidth : 0);
  if (grip) {
    // A tile lower than the corner is high would otherwise get a grip of negative height.
    parts.grip = QRectF(r.left(), r.top(), kTileGripWidth, std::max(0.0, r.height() - kTileGripWidth));
    parts.chainCorner =
        QRectF(r.left(), r.bottom() - kTileGripWidth, kTileGripWidth, kTileGripWidth);
  }
  if (handles) {
    const double h = t.touch ? kTouchBottomEdgeHeight : kBottomEdgeHeight;
    parts.bottomEdge = QRectF(x0, r.bottom() - h, std::max(0.0, r.right() - x0), h);
  }
  // Tests the full height, not the tile's own, so a long event cut at the end of its window keeps
  // its top handle.
  if (handles && !t.touch && fullHeight >= kTopEdgeMinHeight)
    parts.topEdge =
        QRectF(x0, r.top(), std::max(0.0, r.right() - kTopEdgeRightGap - x0), kTopEdgeHeight);
  const TileBadge badge = tileBadge(t);
  if (badge == TileBadge::provider)
    parts.badge = QRectF(r.right() - kTileBadgeMargin - kTileBadgeSize, r.top() + kTileBadgeMargin,
                         kTileBadgeSize, kTileBadgeSize);
  else if (badge != TileBadge::none)
    parts.badge = QRectF(r.right() - kTileBadgeMargin - kLockBox, r.top() + kTileBadgeMargin,
                         kLockBox, kLockBox);
  if (t.shared) {
    // With a badge the icon moves left to make room for it; without one it sits 2 px from the
    // side.
    const double right = r.right() - (badge != TileBadge::none ? 22 : 2);
    parts.sharedIcon =
        QRectF(right - tokens::kIconXs, r.top() + 3, tokens::kIconXs, tokens::kIconXs);
  }
  return parts;
}

double nowLineMinute(DateTime now, int dayStartMinutes) {
  const DateTime local = now.toLocal();
  const int minute = local.hour() * 60 + local.minute() - dayStartMinutes;
  // The remainder keeps the sign of its left side in C++, hence the added day and the second
  // remainder. With a day starting at 240 (04:00), 02:30:30 gives 150 - 240 = -90, which becomes
  // 1350, and the result is 1350.5.
  return ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay + local.second() / 60.0;
}

QString spillLabel(const Event& e) {
  return QStringLiteral("⤷ ") + e.name + QStringLiteral(" → ") + fmtTime(e.end());
}

QString eventDragLabel(const QString& name, int extra, const std::optional<QString>& time) {
  // For "Standup" with two more events and the time "9:30" the text is "Standup +2 more · 9:30";
  // no extras and no time leave the bare name.
  QString label = name;
  if (extra >= 1) label += QStringLiteral(" +") + QString::number(extra) + QStringLiteral(" more");
  if (time) label += QStringLiteral(" · ") + *time;
  return label;
}

// --- The view's tiles.

TileTraits ScheduleView::tileTraits(const Event& e, int column) const {
  // Hit testing, tooltips and badge clicks all take their traits from here, so they agree on which
  // parts a tile has.
  TileTraits t;
  // The column must be narrower than 150 as well; in a wider one the setting alone changes
  // nothing.
  t.compact = config_.compactTiles && geo_.colWX(column) < 150;
  t.touch = config_.touch;
  t.hard = e.isHard;
  t.ghosted = app_.isGhosted(e);
  t.passedThrough = ghostPassThrough(e);
  t.synced = app_.eventIsSynced(e);
  t.editable = app_.canEditShare(e.shareId);
  t.shared = e.shareId.has_value();
  // Without a settings scope ghost toggling counts as off.
  t.ghostToggle = settingsScope_ && settingsScope_->ghostToggleEnabled();
  return t;
}

QRectF ScheduleView::microBox(const Event& e, int column) const {
  const double y = geo_.minutesToY(geo_.winMinutes(e.start));
  // The box sits above the start line if 17 px are free there, else almost on it: an event at y =
  // 100 has its box top at 83, one at y = 10 at 8.5. It begins 10 px left of the column and ends 7
  // px short of its right side.
  const bool above = y >= 17;
  return QRectF(geo_.colLeftX(column) - 10, above ? y - 17 : y - 1.5, geo_.colWX(column) + 3,
                kMicroVisualHeight);
}

std::optional<ScheduleView::TileHit> ScheduleView::microAt(int column, QPointF at) const {
  const auto& events = eventsOfColumn(column);
  // Walked backwards, so where two micro events overlap the later one in the list is hit.
  for (auto it = events.crbegin(); it != events.crend(); ++it) {
    const Event& e = **it;
    if (e.durationMinutes != 0) continue;
    const QRectF box = microBox(e, column);
    if (!box.contains(at)) continue;
    // The 17 here has to match the one in microBox; otherwise the line and pill would be looked
    // for on the wrong side of the box. Only these two shapes are hit, and the rest of the box
    // lets the pointer through to what lies below.
    const MicroVisual visual{e.name, geo_.minutesToY(geo_.winMinutes(e.start)) >= 17, false};
    if (microVisualLine(visual, box).contains(at) || microVisualPill(visual, box, theme()).contains(at))
      return TileHit{*it, column, TileKind::micro, TilePart::body};
  }
  return std::nullopt;
}

std::optional<ScheduleView::TileHit> ScheduleView::tileAt(QPointF at) const {
  // The range reaches beyond the counted columns: with ov() at 1 and 7 columns the walk runs from
  // 7 down to -1. Starting at the right gives a micro event the 10 px by which its box reaches
  // into the column on its left.
  const int first = -geo_.ov();
  const int last = geo_.columnCount() + geo_.ov() - 1;
  // Micro events lie above every block.
  for (int j = last; j >= first; --j)
    if (columnPainted(j))
      if (auto hit = microAt(j, at)) return hit;
  // Blocks come in a second pass over all columns. Within a column its own tiles are tried before
  // the blocks that spill over from the day before.
  for (int j = last; j >= first; --j) {
    if (!columnPainted(j)) continue;
    const auto& events = eventsOfColumn(j);
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
      const Event& e = **it;
      if (e.durationMinutes <= 0) continue;
      const QRectF r = tileRect(e, j);
      if (r.width() <= 0 || !r.contains(at)) continue;
      const TileParts parts = tileParts(tileTraits(e, j), r, tileFullHeight(e));
      // Where parts overlap, the first test that matches wins, and what no part claims is body. If
      // a long event is cut to a 12 px tile, the bottom edge takes y 4 to 12 and leaves the top
      // edge only what is above.
      TilePart part = TilePart::body;
      if (parts.chainCorner && parts.chainCorner->contains(at))
        part = TilePart::chainCorner;
      else if (parts.bottomEdge && parts.bottomEdge->contains(at))
        part = TilePart::bottomEdge;
      else if (parts.topEdge && parts.topEdge->contains(at))
        part = TilePart::topEdge;
      else if (parts.grip && parts.grip->contains(at))
        part = TilePart::grip;
      else if (parts.badge && parts.badge->contains(at))
        part = TilePart::badge;
      return TileHit{*it, j, TileKind::tile, part};
    }
    // An event runs on into this column only if the column to the left shows the day before. Where
    // days are left out, say Monday next to Friday, there is nothing to spill.
    if (!sameDay(geo_.dateOfCol(j - 1).addDays(1), geo_.dateOfCol(j))) continue;
    const auto& before = eventsOfColumn(j - 1);
    for (auto it = before.crbegin(); it != before.crend(); ++it) {
      const Event& e = **it;
      // An event at window minute 1380 lasting 120 ends at 1500 and spills; one that ends exactly
      // at 1440 does not.
      if (geo_.winMinutes(e.start) + e.durationMinutes <= kMinutesPerDay) continue;
      // The hit names the column the block is seen in, which is one to the right of the event's
      // own.
      if (spillRect(e, j).contains(at)) return TileHit{*it, j, TileKind::spill, TilePart::body};
    }
  }
  return std::nullopt;
}

QStringList ScheduleView::tileTexts(const QString& eventId, int column) {
  // Read from the built look, not from the event, so the list holds the text the tile was laid out
  // with. Events without a duration are skipped, and an id not found in the column gives an empty
  // list.
  QStringList texts;
  for (const auto& e : eventsOfColumn(column)) {
    if (e->id != eventId || e->durationMinutes <= 0) continue;
    const TileLook& look = *tileContent(*e, column, tileFullHeight(*e), Clock::now()).look;
    for (const QStaticText& line : look.name) texts.append(line.text());
    if (!look.time.text().isEmpty()) texts.append(look.time.text());
    for (const QStaticText& line : look.notes) texts.append(line.text());
    for (const LabelChips::Chip& chip : look.chips.chips()) texts.append(chip.text);
  }
  return texts;
}

bool ScheduleView::tileDraggable(const TileHit& hit) const {
  // Grip, edges, corner and badge are never a start for this drag; a press on them belongs to
  // other gestures.
  if (hit.part != TilePart::body) return false;
  const Event& e = *hit.event;
  const bool editable = app_.canEditShare(e.shareId);
  // A spill block asks for more than a tile: the event must also be soft and not synced. A micro
  // event needs only the right to edit.
  switch (hit.kind) {
    case TileKind::tile:
      return editable && !ghostPassThrough(e);
    case TileKind::micro:
      return editable;
    case TileKind::spill:
      return !e.isHard && editable && !app_.eventIsSynced(e) && !ghostPassThrough(e);
  }
  return false;
}

// Looked up on each call and not kept, and it can be null, so callers that use the manager
// directly have to check.
DragManager* ScheduleView::dragManager() const { return Scope<DragManager>::maybeOf(canvas_); }

void ScheduleView::installTileInput() {
  // Without tracking Qt sends moves only while a button is down, and the hover code in
  // tileHoverEvent works only when none is.
  canvas_->setMouseTracking(true);
  connect(&app_.selection(), &SelectionController::changed, canvas_, qOverload<>(&QWidget::update));

  badgeHold_ = new DragTimer(this);
  connect(badgeHold_, &DragTimer::fired, this, &ScheduleView::badgeHeld);

  DragSourceOptions options;
  options.axis = config_.touch ? std::optional(DragAxis::horizontal) : std::nullopt;
  options.dimWhileDragging = false;
  // Has to run before the payload and feedback callbacks below: tileDragStartsAt stores the event
  // in dragCandidate_, and both read it from there.
  options.startsAt = [this](QPoint global) { return tileDragStartsAt(global); };
  tileDragSource_ = new DragSource(
      canvas_,
      [this] {
        // Copied, because the next press on a draggable tile overwrites the candidate while the
        // dragged id has to last until the drag ends.
        draggedId_ = dragCandidate_;
        if (DragManager* manager = dragManager(); manager && !dragEndHooked_) {
          // The manager is hooked up on the first drag only; without the flag each further drag
          // would add one more connection.
          dragEndHooked_ = true;
          connect(manager, &DragManager::dragEnded, this, [this] {
            // The signal comes from the manager and not from this source, so with no tile in the
            // air there is nothing to clear or repaint.
            if (draggedId_.isEmpty()) return;
            draggedId_.clear();
            canvas_->update();
          });
        }
        canvas_->update();
        return DragPayload::of(EventDrag{dragCandidate_});
      },
      [this] { return centeredDragFeedback(eventDragFeedback(dragCandidate_)); }, options);

  tagTarget_ = new DropTarget(
      canvas_, {.willAccept = [this](const DragPayload& payload,
                                     QPoint at) { return tagChipWillAccept(payload, at); },
                .move = {},
                .leave = [this] { setTagHover({}); },
                .drop =
                    [this](const DropDetails& drop) {
                      // Copied before the highlight is cleared, since setTagHover empties
                      // tagHoverId_. The chip lands on the event last highlighted, without a new
                      // hit test.
                      const QString id = tagHoverId_;
                      setTagHover({});
                      const auto* chip = drop.payload.as<TagChipDrag>();
                      if (chip && !id.isEmpty()) applyTagDragToEvent(app_, *chip, id);
                    }});
}

bool ScheduleView::tileDragStartsAt(QPoint global) {
  const auto hit = tileAt(canvas_->mapFromGlobal(QPointF(global)));
  if (!hit || !tileDraggable(*hit)) return false;
  // Stored only once the tile is known to be draggable, so a refused press leaves the earlier
  // candidate alone.
  dragCandidate_ = hit->event->id;
  // On touch a spill block is dragged after a hold and everything only
  // sideways; the manager reads these once this answers.
  const DragStart start =
      config_.touch && hit->kind == TileKind::spill ? DragStart::onHold : DragStart::onMove;
  const std::optional<DragAxis> axis =
      config_.touch ? std::optional(DragAxis::horizontal) : std::nullopt;
  // The options are replaced only when they differ, which with a mouse is not the case from one
  // press to the next.
  if (tileDragSource_->options().start != start || tileDragSource_->options().axis != axis) {
    DragSourceOptions options = tileDragSource_->options();
    options.start = start;
    options.axis = axis;
    tileDragSource_->setOptions(options);
  }
  return true;
}

QWidget* ScheduleView::eventDragFeedback(const QString& eventId) {
  // Name and number of extra events are fixed when the card is made; an event no longer in the
  // store gives an empty name and no extras. Only the time is read anew at each relabel.
  const auto event = app_.eventStore().byId(eventId);
  const QString name = event ? event->name : QString();
  const int extra = event ? dragExtraCount(*event) : 0;
  auto* card = new EventDragCard(theme(), [this, eventId, name, extra] {
    std::optional<QString> time;
    // The hover may be empty or belong to another event, and then the label goes without a time.
    if (moveHover() && moveHover()->event && moveHover()->event->id == eventId)
      time = fmtTime(geo_.dateAt(geo_.dateOfCol(moveHover()->col), moveHover()->min));
    return eventDragLabel(name, extra, time);
  });
  // The card is the connection's context, so Qt drops the connection when the card is destroyed
  // and relabel is not called on a dead widget.
  connect(this, &ScheduleView::moveHoverChanged, card, [card] { card->relabel(); });
  return card;
}

bool ScheduleView::tagChipWillAccept(const DragPayload& payload, QPoint at) {
  const auto* chip = payload.as<TagChipDrag>();
  std::optional<TileHit> hit;
  // Goal chips are refused without a hit test. Other chips need the body of an ordinary tile that
  // may be edited; spill blocks, micro events, handles and badges do not take them.
  if (chip && chip->kind != TagDragKind::goal) hit = tileAt(at);
  const bool takes = hit && hit->kind == TileKind::tile && hit->part == TilePart::body &&
                     app_.canEditShare(hit->event->shareId);
  // A declining target hears no leave, so the highlight goes here.
  setTagHover(takes ? hit->event->id : QString());
  return takes;
}

void ScheduleView::setTagHover(const QString& eventId) {
  // A chip moving about over the same event would otherwise repaint the whole canvas at each move.
  if (tagHoverId_ == eventId) return;
  tagHoverId_ = eventId;
  canvas_->update();
}

void ScheduleView::badgePressed(const TileHit& hit) {
  // Starts a race between timer and release. If the release comes first, badgeReleased treats the
  // press as a click; if the timer does, badgeHeld acts and the release does nothing more.
  badgePress_ = hit;
  badgeHoldFired_ = false;
  badgeHold_->start(dragManager(), kDragHoldDelay);
}

void ScheduleView::badgeHeld() {
  if (!badgePress_) return;
  // Set even when there is no ghost to toggle, so a long press never turns into a click on
  // release.
  badgeHoldFired_ = true;
  const TileTraits traits = tileTraits(*badgePress_->event, badgePress_->column);
  if (traits.ghostToggle && tileBadge(traits) != TileBadge::none)
    app_.toggleEventGhost(badgePress_->event->id);
}

void ScheduleView::badgeReleased(QPointF at) {
  // Taken out and cleared in one go, so the press is over whichever way this function returns.
  const std::optional<TileHit> pressed = std::exchange(badgePress_, std::nullopt);
  badgeHold_->stop();
  if (!pressed || badgeHoldFired_) return;
  const auto hit = tileAt(at);
  // Sliding off the badge before letting go cancels the click. Events are compared by id, so a new
  // object for the same event still matches.
  if (!hit || hit->part != TilePart::badge || hit->event->id != pressed->event->id) return;
  const TileTraits traits = tileTraits(*hit->event, hit->column);
  switch (tileBadge(traits)) {
    case TileBadge::lockToggle:
      // A single tap does nothing on touch, in line with the tooltip, which asks for a double tap.
      if (!traits.touch) app_.toggleHard(hit->event->id);
      break;
    case TileBadge::provider:
      if (auto* messenger = SnackBarMessenger::maybeOf(this)) messenger->showSnackBar(kSyncedTapMessage);
      break;
    case TileBadge::viewOnlyLock:
    case TileBadge::none:
      break;
  }
}

QString ScheduleView::tileTooltipAt(QPointF at) const {
  const auto hit = tileAt(at);
  // Spill blocks and micro events have no tooltip, as their hits carry no badge.
  if (!hit || hit->kind != TileKind::tile) return {};
  const Event& e = *hit->event;
  const TileTraits traits = tileTraits(e, hit->column);
  const TileParts parts = tileParts(traits, tileRect(e, hit->column), tileFullHeight(e));
  if (hit->part == TilePart::badge) {
    // Stays the provider if the event names no calendar or its calendar is not found.
    QString provider = QStringLiteral("ics");
    if (e.calendarId)
      if (const auto calendar = app_.calendarById(*e.calendarId)) provider = calendar->sourceKind;
    return tileBadgeTooltip(traits, provider);
  }
  // The shared icon is not a TilePart, so tileAt reports whatever lies under it and its box has to
  // be tested here.
  if (parts.sharedIcon && parts.sharedIcon->contains(at)) return QStringLiteral("Shared event");
  return {};
}

bool ScheduleView::tileHoverEvent(QEvent* event) {
  // True means the event is used up. False leaves it to the caller, also in some cases where the
  // cursor was changed.
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      if (!tileAt(help->pos())) return false;
      const QString text = tileTooltipAt(help->pos());
      // Still used up, so a tile without a text hides a tooltip left from the place before.
      if (text.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), text, canvas_);
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Moves are swallowed while a badge is held, so a shaky press does not become another
      // gesture.
      if (badgePress_) return true;
      // With a button down the cursor is left as it is.
      if (mouse->buttons() != Qt::NoButton) return false;
      const auto hit = tileAt(mouse->position());
      if (!hit) {
        // The cursor is reset only if it was set here; the flag keeps a cursor set by other code
        // from being wiped.
        if (tileCursor_) canvas_->unsetCursor();
        tileCursor_ = false;
        return false;
      }
      canvas_->setCursor(cursorFor(*hit, tileDraggable(*hit), ghostPassThrough(*hit->event)));
      tileCursor_ = true;
      return true;
    }
    case QEvent::Leave:
      if (tileCursor_) canvas_->unsetCursor();
      tileCursor_ = false;
      return false;
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click, so without this case every
    // other fast click on a badge would be lost.
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const auto hit = tileAt(mouse->position());
      if (!hit || hit->part != TilePart::badge) return false;
      badgePressed(*hit);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Only a press that began on a badge claims the release.
      if (!badgePress_ || mouse->button() != Qt::LeftButton) return false;
      badgeReleased(mouse->position());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace lumenfold
