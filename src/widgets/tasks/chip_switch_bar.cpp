/*
 * Shows one of three sets of chips, modes, goals or labels, with a control to switch between them;
 * in the mobile layout a strip of actions replaces it while tasks are selected. attachScopes finds
 * the app and theme and connects their changes, which from then on lead to rebuild, theme changes
 * by way of restyle. rebuild decides which parts show, buildChips reuses or makes chips by key,
 * and place computes the geometry used both for laying out and for the height reported to the
 * parent. Callbacks may trigger a rebuild while they run, so chips copy them before calling.
 */
#include "widgets/tasks/chip_switch_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_drag.h"
#include "widgets/tags/tag_drag_apply.h"
#include "widgets/tasks/task_menus.h"

namespace lumenfold {

namespace {

// The bar's own left inset. GoalBarChip declares a constant of the same name, which hides this one
// inside that class.
constexpr int kPadLeft = 12;
constexpr int kRowHeight = 38;
constexpr int kMaxChipWidth = 160;
constexpr int kToggleHeight = 28;
constexpr int kSegmentWidth = 36;
constexpr double kInkHover = 0.08;
constexpr double kInkPressed = 0.12;

struct TabInfo {
  Glyph icon;
  const char* label;
  const char* emptyNote;
};

// In ChipBarTab order.
constexpr TabInfo kTabs[] = {
    {Glyph::paletteOutlined, "Modes", "No modes yet"},
    {Glyph::accountTreeOutlined, "Goals", "No active goals"},
    {Glyph::sellOutlined, "Labels", "No labels yet"},
};

// The enum value is the index into kTabs and also the id of the segment button, so all three must
// keep the same order.
const TabInfo& infoOf(ChipBarTab tab) { return kTabs[static_cast<int>(tab)]; }
// The remainder wraps the last tab to the first: (2 + 1) % 3 = 0.
ChipBarTab nextTab(ChipBarTab tab) { return ChipBarTab((static_cast<int>(tab) + 1) % 3); }

// The alpha comes first, as #AARRGGBB, the form in which Qt style sheets read a translucent
// colour.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// Blends each channel, alpha included, on its own: t = 0 gives a and t = 1 gives b.
QColor mixColor(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                          float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

// Whole pixels that hold the text: eliding measures it unrounded.
int textWidth(const QFont& font, const QString& text) {
  // An advance of 41.2 becomes 42 + 1 = 43 px.
  return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

// The chips' text: 12 px, a heavier weight for the selected one.
QFont chipFont(const Theme& t, bool bold) {
  QFont font = t.font(t.text.bodySmall);
  font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
  return font;
}

// A painted chip of the bar: a tap, and a drop target for dragged tasks.
// A press that turns into a chip drag is no tap.
class BarChip : public QWidget {
 public:
  using Accepts = std::function<bool(const Task&)>;

  explicit BarChip(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the chip when the pointer enters or leaves, which GoalBarChip needs since
    // its paintEvent asks underMouse().
    setAttribute(Qt::WA_Hover);
    // The handlers read the chip's members when they run, so setActions can swap the actions
    // without making a new target.
    new DropTarget(this, {.willAccept = [this](const DragPayload& p,
                                               QPoint) { return willAccept(p); },
                          .move = [this](const DragPayload&, QPoint) { setTaskHover(true); },
                          .leave = [this] { setTaskHover(false); },
                          .drop =
                              [this](const DropDetails& d) {
                                // Cleared before the action, which may rebuild the bar, so the
                                // chip does not keep its hover look.
                                setTaskHover(false);
                                // The drop's change rebuilds the bar, which
                                // hands this chip its actions anew.
                                const std::function<void(const QString&)> onDrop = onDrop_;
                                // The payload is used without a null test because willAccept
                                // refuses everything that is not a TaskDrag.
                                if (onDrop) onDrop(d.payload.as<TaskDrag>()->taskId);
                              }});
  }

  // Replaces all three actions together, on new and reused chips alike. An empty `accepts` refuses
  // every task, and an empty `onTap` or `onDrop` makes that gesture do nothing.
  void setActions(std::function<void()> onTap, Accepts accepts,
                  std::function<void(const QString&)> onDrop) {
    onTap_ = std::move(onTap);
    accepts_ = std::move(accepts);
    onDrop_ = std::move(onDrop);
  }

 protected:
  bool taskHover() const { return taskHover_; }
  bool pressed() const { return pressed_; }
  // Called when a task starts or stops hovering. The plain version repaints at once; TagPill
  // overrides it to animate. A press does not come through here.
  virtual void lookChanged() { update(); }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::Polish) {
      // Looked up at Polish rather than in the constructor, since a chip is made without a parent
      // and has no scopes above it then.
      DragManager* drags = Scope<DragManager>::maybeOf(this);
      if (drags && drags != drags_) {
        // A chip polished again under another manager must stop listening to the old one.
        if (drags_) disconnect(drags_, nullptr, this, nullptr);
        drags_ = drags;
        // Once any drag starts the press is forgotten, so the release that follows fails the test
        // for a tap.
        connect(drags, &DragManager::dragStarted, this, [this] { setPressed(false); });
      }
    }
    return QWidget::event(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    e->accept();
    setPressed(true);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap needs a press that is still live, the left button and a release inside the chip. It is
    // read before setPressed clears the flag.
    const bool tap = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->pos());
    setPressed(false);
    if (!tap || !onTap_) return;
    // The owner may rebuild the bar from inside the callback.
    const std::function<void()> onTap = onTap_;
    onTap();
  }

 private:
  bool willAccept(const DragPayload& payload) {
    const TaskDrag* drag = payload.as<TaskDrag>();
    if (!drag || !accepts_) return false;
    // Looked up afresh by id, so a task that no longer exists is refused instead of being passed
    // to `accepts_`.
    const std::shared_ptr<Task> task = AppScope::of(this).taskById(drag->taskId);
    return task && accepts_(*task);
  }
  void setTaskHover(bool hover) {
    // A drag over the chip reports every move, so only a real change goes on to lookChanged.
    if (hover == taskHover_) return;
    taskHover_ = hover;
    lookChanged();
  }
  void setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    update();
  }

  std::function<void()> onTap_;
  Accepts accepts_;
  std::function<void(const QString&)> onDrop_;
  QPointer<DragManager> drags_;
  bool taskHover_ = false;
  bool pressed_ = false;
};

// One resting point of a pill's look. TagPill's paintEvent blends two of these field by field,
// border width included.
struct PillLook {
  QColor fill;
  QColor border;
  double borderWidth = 1;
};

// The pill of a mode or label chip; its look moves between rest, selected
// and a task hovering over kChipLookDuration.
class TagPill : public BarChip {
 public:
  // What sets the two kinds of pill apart. `labelIcon` picks the tag icon over the dot and also
  // fixes the accent to the primary colour; `fillAlpha` serves both the selected and the hovered
  // look.
  struct Style {
    bool labelIcon;
    double fillAlpha;
    double selectedBorderAlpha;
  };
  enum class State { rest, selected, hovered };

  TagPill(Style style, QWidget* parent) : BarChip(parent), style_(style) {
    // Runs from 0 to 1 and drives only progress_; which two looks are blended is held in from_ and
    // to_.
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      progress_ = v.toDouble();
      update();
    });
  }

  // `color` is the mode's own colour; the primary one stands in without.
  void setTag(const QString& name, std::optional<QColor> color, bool selected) {
    // A default QString is null, so this marks a chip that has had no name yet. It takes its look
    // at once instead of animating into it.
    const bool first = name_.isNull();
    // Selection counts as a size change because the selected name is set in a heavier, usually
    // wider, font.
    const bool resized = first || name != name_ || selected != selected_;
    name_ = name;
    color_ = color;
    selected_ = selected;
    if (first) {
      from_ = to_ = state();
      progress_ = 1;
    } else {
      lookChanged();
    }
    setAccessibleName(name);
    if (resized) updateGeometry();
  }

  QSize sizeHint() const override {
    const Theme& t = ThemeScope::of(this);
    const QFont font = chipFont(t, selected_);
    const QFontMetrics metrics(font);
    // A mode named in 60 px of text needs 2 * 10 + 16 + 60 = 96 px. The cap of 160 covers the
    // whole pill, whereas GoalBarChip caps only the text.
    const int w = 2 * kPaddingAcross + leadWidth() + textWidth(font, name_);
    return {std::min(w, kMaxChipWidth), 2 * kPaddingDown + metrics.height()};
  }

 protected:
  void lookChanged() override {
    const State target = state();
    // Compared with the look being moved to, so a repeated setTag with unchanged values does not
    // restart a running animation.
    if (target == to_) return;
    // An interrupted change restarts from whichever look is nearer. Going from rest to hovered, a
    // return to rest at progress 0.7 fades from hovered; at 0.3 from_ is rest as well, so the pill
    // is at rest immediately.
    from_ = progress_ >= 1 ? to_ : (progress_ < 0.5 ? from_ : to_);
    to_ = target;
    animation_->stop();
    const int ms = animation::scaledMs(kChipLookDuration);
    // With no duration left after scaling, the pill jumps to the end of the blend and no animation
    // starts.
    if (ms <= 0) {
      progress_ = 1;
      update();
      return;
    }
    progress_ = 0;
    animation_->setDuration(ms);
    animation_->start();
  }

  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    const QColor c = style_.labelIcon ? t.color(t.colors.primary)
                                      : color_.value_or(t.color(t.colors.primary));
    // Both looks are worked out on every paint, so a new theme or tag colour shows at once, even
    // in the middle of an animation.
    const PillLook a = lookOf(from_, t, c);
    const PillLook b = lookOf(to_, t, c);
    const PillLook look{mixColor(a.fill, b.fill, progress_), mixColor(a.border, b.border, progress_),
                        a.borderWidth + (b.borderWidth - a.borderWidth) * progress_};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so half of its width is taken off each side to keep the border
    // inside the widget; a 1.5 px border insets by 0.75.
    const double inset = look.borderWidth / 2;
    const QRectF pill = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Limited to half the height, which gives fully round ends.
    const double radius = std::min(tokens::kRadiusPill, pill.height() / 2);
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(look.fill);
    p.drawRoundedRect(pill, radius, radius);

    const double centreY = height() / 2.0;
    double x = kPaddingAcross;
    if (style_.labelIcon) {
      p.drawPixmap(
          QPointF(x, centreY - tokens::kIconXxs / 2.0),
          glyphIcon(Glyph::sellOutlined, t.color(t.colors.onSurfaceVariant), tokens::kIconXxs)
              .pixmap(tokens::kIconXxs, tokens::kIconXxs));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(x + kDotSize / 2.0, centreY), kDotSize / 2.0, kDotSize / 2.0);
    }
    x += leadWidth();
    const QFont font = chipFont(t, selected_);
    p.setFont(font);
    p.setPen(t.color(t.colors.onSurface));
    // What is left after the lead and the right padding. It is short of the name when sizeHint hit
    // its cap, hence the eliding.
    const double room = width() - kPaddingAcross - x;
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(name_, Qt::ElideRight, int(room)));
  }

 private:
  static constexpr int kPaddingAcross = 10;
  static constexpr int kPaddingDown = 5;
  static constexpr int kDotSize = 10;

  State state() const {
    // A hovering task outranks selection, so a selected chip also shows that it can take the drop.
    if (taskHover()) return State::hovered;
    return selected_ ? State::selected : State::rest;
  }
  // Space from the left padding to the name: 10 + 6 = 16 px for a dot. sizeHint and paintEvent
  // both use it and so stay in agreement.
  int leadWidth() const { return style_.labelIcon ? tokens::kIconXxs + 5 : kDotSize + 6; }
  PillLook lookOf(State state, const Theme& t, const QColor& c) const {
    switch (state) {
      case State::hovered:
        return {withAlpha(c, style_.fillAlpha), c, 1.5};
      case State::selected:
        return {withAlpha(c, style_.fillAlpha), withAlpha(c, style_.selectedBorderAlpha), 1.5};
      case State::rest:
        // Rest falls to the return below and uses neutral theme colours, leaving the tag's own
        // colour to the dot.
        break;
    }
    return {withAlpha(t.color(t.colors.surfaceContainerHighest), 0.4),
            withAlpha(t.color(t.colors.outlineVariant), 0.5), 1};
  }

  Style style_;
  QString name_;
  std::optional<QColor> color_;
  bool selected_ = false;
  QVariantAnimation* animation_;
  State from_ = State::rest;
  State to_ = State::rest;
  double progress_ = 1;
};

// A mode of the bar: a dot in its colour before its name.
class ModeChip : public TagPill {
 public:
  explicit ModeChip(QWidget* parent) : TagPill({false, 0.22, 0.8}, parent) {}
};

// A label of the bar: the tag icon before its name, in the primary colour.
class LabelBarChip : public TagPill {
 public:
  explicit LabelBarChip(QWidget* parent) : TagPill({true, 0.16, 0.7}, parent) {}
};

// An active goal of the bar: its colour dot and name, and a button that
// makes a task under it, shown while there is a dialog to open.
class GoalBarChip : public BarChip {
 public:
  explicit GoalBarChip(QWidget* parent) : BarChip(parent), add_(new QToolButton(this)) {
    add_->setObjectName(QStringLiteral("goalChipAdd"));
    add_->setAutoRaise(true);
    add_->setToolTip(QStringLiteral("New task for this goal"));
    add_->setAccessibleName(add_->toolTip());
    add_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    add_->setFixedSize(kAddButton, kAddButton);
    add_->setCursor(Qt::PointingHandCursor);
    connect(add_, &QToolButton::clicked, this, [this] {
      // The owner may rebuild the bar from inside the callback.
      if (const std::function<void()> onAdd = onAdd_) onAdd();
    });
  }

  // Needs a theme above the chip because restyle looks one up, so buildChips calls it only after
  // the chip has been put into its draggable.
  void setGoal(const QString& name, std::optional<QColor> color, std::function<void()> onAdd) {
    // Functions cannot be compared, so only the presence of `onAdd` is. Gaining or losing the
    // button changes the space needed at the right end.
    const bool resized = name != name_ || bool(onAdd) != bool(onAdd_);
    name_ = name;
    color_ = color;
    onAdd_ = std::move(onAdd);
    add_->setVisible(bool(onAdd_));
    setAccessibleName(name);
    restyle();
    if (resized) updateGeometry();
    update();
  }

  // The icon is rendered in a fixed colour, unlike the painted parts, which read the theme on each
  // paint. It must be made again after a theme change.
  void restyle() {
    const Theme& t = ThemeScope::of(this);
    add_->setIcon(glyphIcon(Glyph::plus, t.color(t.colors.onSurfaceVariant), tokens::kIconMd));
  }

  QSize sizeHint() const override {
    const QFont font = chipFont(ThemeScope::of(this), false);
    const QFontMetrics metrics(font);
    const int text = std::min(textWidth(font, name_), kMaxChipWidth);
    // With the button the right end holds it between two small gaps; without it the end mirrors
    // the left padding of 12.
    const int end = onAdd_ ? tokens::kSpace2xs + kAddButton + tokens::kSpace2xs : kPadLeft;
    return {kPadLeft + kDotSize + tokens::kSpaceMd + text + end,
            std::max(kAddButton + 4, metrics.height() + 10)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The button is placed by hand, as the chip has no layout. paintEvent reads its x to know
    // where the name must stop.
    add_->move(width() - tokens::kSpace2xs - kAddButton, (height() - kAddButton) / 2);
  }

  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = taskHover();
    // The highlight's pen is 2 px wide, so an inset of 1 keeps the whole stroke inside the widget.
    const double inset = highlighted ? 1 : 0;
    const QRectF pill = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = std::min(tokens::kRadiusPill, pill.height() / 2);
    QColor fill = t.color(t.colors.surfaceContainerHigh);
    if (pressed() || underMouse())
      fill = composite(t.color(t.colors.onSurface), pressed() ? kInkPressed : kInkHover, fill);
    p.setPen(highlighted ? QPen(t.color(t.colors.primary), 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);

    const double centreY = height() / 2.0;
    const QPointF dot(kPadLeft + kDotSize / 2.0, centreY);
    if (color_) {
      p.setPen(Qt::NoPen);
      p.setBrush(*color_);
      p.drawEllipse(dot, kDotSize / 2.0, kDotSize / 2.0);
    } else {
      p.setPen(QPen(t.color(t.colors.outlineVariant), 1.5));
      p.setBrush(Qt::NoBrush);
      // A goal without a colour gets a ring. The radius 6 - 0.75 = 5.25 plus half of the 1.5 px
      // pen reaches 6, the same outer size as a filled dot.
      p.drawEllipse(dot, kDotSize / 2.0 - 0.75, kDotSize / 2.0 - 0.75);
    }
    const QFont font = chipFont(t, false);
    const int x = kPadLeft + kDotSize + tokens::kSpaceMd;
    const int end = onAdd_ ? add_->x() - tokens::kSpace2xs : width() - kPadLeft;
    // Bounded by the text cap and by the space really there, since the chip may be laid out
    // narrower than its hint.
    const int room = std::min(kMaxChipWidth, end - x);
    p.setFont(font);
    p.setPen(t.color(t.colors.onSurface));
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(name_, Qt::ElideRight, room));
  }

 private:
  static constexpr int kPadLeft = 12;
  static constexpr int kDotSize = 12;
  static constexpr int kAddButton = 24;

  QToolButton* add_;
  QString name_;
  std::optional<QColor> color_;
  std::function<void()> onAdd_;
};

BarChip* chipIn(TagChipDraggable* draggable) {
  return draggable->findChild<BarChip*>(QString(), Qt::FindDirectChildrenOnly);
}

// Goals with a due date first, soonest first; then the others; ties by name.
bool goalBefore(const std::shared_ptr<Goal>& a, const std::shared_ptr<Goal>& b) {
  if (a->dueDate.has_value() != b->dueDate.has_value()) return a->dueDate.has_value();
  if (a->dueDate && *a->dueDate != *b->dueDate) return *a->dueDate < *b->dueDate;
  return a->name < b->name;
}

}  // namespace

// The chips, or the empty note: a wrap on the desktop, one row that
// scrolls sideways in the mobile layout.
class ChipSwitchBar::ChipArea : public QWidget {
 public:
  // The note arrives without a parent and is adopted here, so the area deletes it with its other
  // children.
  ChipArea(QLabel* note, QWidget* parent) : QWidget(parent), note_(note) {
    note->setParent(this);
  }

  void setItems(QList<QWidget*> items, bool row) {
    items_ = std::move(items);
    row_ = row;
    // A row keeps its scroll position across rebuilds, and place() pulls it back if the new row is
    // shorter. The wrap does not scroll.
    if (!row_) offset_ = 0;
    note_->setVisible(items_.isEmpty());
    // Qt leaves a child hidden when it is added to a parent that is already visible, so new chips
    // have to be shown explicitly.
    for (QWidget* item : std::as_const(items_)) item->show();
    place();
  }

  // Answers for a width the area may not have yet, because the bar asks before it sizes anything.
  // It has to match what place() does at that width.
  int heightFor(int width) const {
    if (items_.isEmpty()) return tokens::kSpaceSm + note_->sizeHint().height() + tokens::kSpaceSm;
    if (row_) return kRowHeight;
    return runs(width).second;
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

  void wheelEvent(QWheelEvent* e) override {
    if (!row_) return QWidget::wheelEvent(e);
    const QPoint delta = e->angleDelta();
    // The stronger axis wins, so both an ordinary wheel and a sideways swipe scroll the row.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // One usual wheel notch is 120 units and moves the row 60 px; a positive step goes back
    // towards the start. The bounds stop at both ends, and a row that fits stays at 0.
    offset_ = std::clamp(offset_ - step / 2, 0, std::max(0, rowWidth() - width()));
    place();
    e->accept();
  }

 private:
  // Each item's place in the wrap, and the wrap's height.
  std::pair<QList<QRect>, int> runs(int width) const {
    QList<QRect> boxes;
    int x = 0;
    int y = 0;
    int runHeight = 0;
    int runStart = 0;
    // A run's height is known only after its last item, so items are first put at the run's top
    // and centred vertically here when it closes.
    auto closeRun = [&] {
      for (int i = runStart; i < boxes.size(); ++i)
        boxes[i].moveTop(y + (runHeight - boxes[i].height()) / 2);
    };
    for (QWidget* item : items_) {
      const QSize size = item->sizeHint();
      // The test for x > 0 lets an item wider than the area stand alone in a run instead of
      // opening an empty run before it. At a width of 200, chips of 120 and 100 take two runs.
      if (x > 0 && x + size.width() > width) {
        closeRun();
        y += runHeight + tokens::kChipGap;
        x = 0;
        runHeight = 0;
        runStart = int(boxes.size());
      }
      boxes << QRect(QPoint(x, y), size);
      x += size.width() + tokens::kChipGap;
      runHeight = std::max(runHeight, size.height());
    }
    // The loop closes a run only when the next one begins, so the last is still open here.
    closeRun();
    return {boxes, y + runHeight};
  }

  int rowWidth() const {
    int w = 0;
    // Counts a gap after the last item too, which leaves that much space behind it when the row is
    // scrolled to its end.
    for (QWidget* item : items_) w += item->sizeHint().width() + tokens::kChipGap;
    return w;
  }

  void place() {
    if (items_.isEmpty()) {
      note_->setGeometry(0, tokens::kSpaceSm, width(), note_->sizeHint().height());
      return;
    }
    if (!row_) {
      const QList<QRect> boxes = runs(width()).first;
      for (int i = 0; i < items_.size(); ++i) items_[i]->setGeometry(boxes[i]);
      return;
    }
    // Clamped again because the area may have grown or the row shrunk since the last scroll.
    offset_ = std::clamp(offset_, 0, std::max(0, rowWidth() - width()));
    int x = -offset_;
    for (QWidget* item : std::as_const(items_)) {
      const QSize size = item->sizeHint();
      item->setGeometry(x, (kRowHeight - size.height()) / 2, size.width(), size.height());
      x += size.width() + tokens::kChipGap;
    }
  }

  QLabel* note_;
  QList<QWidget*> items_;
  bool row_ = false;
  int offset_ = 0;
};

// The mobile layout's stand-in for the chips while tasks are selected.
class ChipSwitchBar::SelectionStrip : public QWidget {
 public:
  // The strip works through the bar's app_ without testing it. That holds because showsStrip,
  // which decides its visibility, requires an app.
  explicit SelectionStrip(ChipSwitchBar* bar) : QWidget(bar), bar_(bar), count_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadLeft, tokens::kSpace2xs, tokens::kSpaceXs, tokens::kSpaceSm);
    row->setSpacing(0);
    count_->setObjectName(QStringLiteral("selectionCount"));
    row->addWidget(count_);
    row->addStretch(1);
    deselect_ = button(QStringLiteral("deselectAll"), row);
    delete_ = button(QStringLiteral("deleteSelected"), row);
    menu_ = button(QStringLiteral("selectionMenu"), row);
    deselect_->setToolTip(QStringLiteral("Deselect all"));
    menu_->setToolTip(QStringLiteral("Selection menu"));
    // The strip does not hide itself; the selection's change signal runs the bar's rebuild, which
    // does.
    connect(deselect_, &QToolButton::clicked, this, [this] { bar_->app_->selection().clear(); });
    connect(delete_, &QToolButton::clicked, this, [this] {
      const TaskList targets = this->targets();
      // The list can come out empty when the selected tasks are gone by the time of the click.
      if (!targets.empty()) deleteTasksFlow(this, *bar_->app_, targets);
    });
    connect(menu_, &QToolButton::clicked, this, [this] {
      const TaskList targets = this->targets();
      if (!targets.empty())
        showTaskCardMenu(bar_, *bar_->app_, targets.front(),
                         menu_->mapToGlobal(menu_->rect().bottomLeft()));
    });
  }

  void setCount(int count) {
    count_->setText(QString::number(count) + QStringLiteral(" selected"));
    delete_->setToolTip(count == 1 ? QStringLiteral("Delete task")
                                   : QStringLiteral("Delete %1 tasks").arg(count));
    // The buttons show only icons, so their tooltips double as accessible names. This follows the
    // delete tooltip, which changes with the count.
    for (QToolButton* b : {deselect_, delete_, menu_}) b->setAccessibleName(b->toolTip());
  }

  void restyle(const Theme& t) {
    count_->setFont(t.font(t.text.titleSmall));
    QPalette palette = count_->palette();
    palette.setColor(QPalette::WindowText, t.color(t.colors.onSurface));
    count_->setPalette(palette);
    const QColor ink = t.color(t.colors.onSurfaceVariant);
    deselect_->setIcon(glyphIcon(Glyph::deselect, ink, tokens::kIconLg));
    delete_->setIcon(glyphIcon(Glyph::deleteOutlined, ink, tokens::kIconLg));
    menu_->setIcon(glyphIcon(Glyph::moreVert, ink, tokens::kIconLg));
  }

 private:
  QToolButton* button(const QString& name, QHBoxLayout* row) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
    b->setFixedSize(tokens::kIconLg + 12, tokens::kIconLg + 12);
    b->setCursor(Qt::PointingHandCursor);
    row->addWidget(b);
    return b;
  }

  // The selection pruned to live tasks, in selection order.
  TaskList targets() const {
    AppState& app = *bar_->app_;
    // Although the method is const, this alters the shared selection. It must come before the
    // loop, so that taskById gives no null entries to the menu and delete actions.
    app.selection().prune([&app](const QString& id) { return app.taskById(id) != nullptr; });
    TaskList tasks;
    for (const QString& id : app.selection().ids()) tasks.push_back(app.taskById(id));
    return tasks;
  }

  ChipSwitchBar* bar_;
  QLabel* count_;
  QToolButton* deselect_;
  QToolButton* delete_;
  QToolButton* menu_;
};

// Geometry for one given width. While the strip shows, only `height` is filled and both rectangles
// stay empty.
struct ChipSwitchBar::Placement {
  QRect area;
  QRect toggle;
  int height = 0;
};

// Builds the fixed parts only. Chips need the app and the theme, which come from the widgets
// above, so the first fill waits for attachScopes.
ChipSwitchBar::ChipSwitchBar(FilterChanged onModeFilter, FilterChanged onLabelFilter,
                             std::optional<DateTime> day, bool compact, QWidget* parent)
    : QWidget(parent),
      onModeFilter_(std::move(onModeFilter)),
      onLabelFilter_(std::move(onLabelFilter)),
      day_(day),
      compact_(compact),
      note_(new QLabel),
      segments_(new QWidget(this)),
      cycle_(new QToolButton(this)),
      strip_(new SelectionStrip(this)) {
  setObjectName(QStringLiteral("chipSwitchBar"));
  note_->setObjectName(QStringLiteral("chipBarNote"));
  area_ = new ChipArea(note_, this);
  area_->setObjectName(QStringLiteral("chipArea"));

  segments_->setObjectName(QStringLiteral("chipBarSegments"));
  auto* row = new QHBoxLayout(segments_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* group = new QButtonGroup(segments_);
  // restyle finds these buttons again as direct children and uses their creation order as the
  // index into kTabs, so no other QToolButton may become a direct child of segments_.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(segments_);
    button->setObjectName(QStringLiteral("chipBarSegment%1").arg(i));
    button->setToolTip(QString::fromUtf8(kTabs[i].label));
    button->setAccessibleName(button->toolTip());
    button->setCheckable(true);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(kSegmentWidth, kToggleHeight);
    button->setCursor(Qt::PointingHandCursor);
    group->addButton(button, i);
    row->addWidget(button);
  }
  group->button(0)->setChecked(true);
  // idClicked comes from clicks and not from setChecked, so rebuild can check the current tab's
  // button without coming back here.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { setTab(ChipBarTab(id)); });

  cycle_->setObjectName(QStringLiteral("chipBarCycle"));
  cycle_->setAutoRaise(true);
  cycle_->setIconSize(QSize(18, 18));
  cycle_->setFixedSize(kToggleHeight, kToggleHeight);
  cycle_->setCursor(Qt::PointingHandCursor);
  connect(cycle_, &QToolButton::clicked, this, [this] { setTab(nextTab(tab_)); });

  strip_->hide();
  // The list below takes the room left; the bar's height follows its width.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells the parent layout to ask heightForWidth, since narrower chips areas wrap onto more runs.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ChipSwitchBar::setFilters(std::optional<QString> modeFilterId,
                               std::optional<QString> labelFilterId) {
  modeFilterId_ = std::move(modeFilterId);
  labelFilterId_ = std::move(labelFilterId);
  // The filters come from the owner: tapping a chip only reports the wish, and the chip looks
  // selected once the new ids arrive here.
  rebuild();
}

void ChipSwitchBar::setDay(std::optional<DateTime> day) {
  if (day == day_) return;
  day_ = day;
  // Only the goals depend on the day. For another tab it is just stored, and is used when the
  // goals are next built.
  if (tab_ == ChipBarTab::goals) rebuild();
}

bool ChipSwitchBar::event(QEvent* event) {
  // The bar may be put under a parent that is itself not yet in the window, so scopes missing at
  // this point are tolerated. By Polish they are asked for as required.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void ChipSwitchBar::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (!app || !themes) return;
  LayoutScope* layoutScope = LayoutScope::maybeOf(this);
  // ParentChange and Polish both lead here. Leaving early when nothing changed keeps each signal
  // connected once, so one change does not rebuild twice.
  if (app == app_ && themes == themes_ && layoutScope == layoutScope_) return;
  // After a move to other scopes the old ones must go quiet, or their changes would still rebuild
  // this bar.
  if (app_) {
    for (const ChangeBus* bus : {&app_->itemsBus(), &app_->projectsBus(), &app_->tagsBus()})
      disconnect(bus, nullptr, this, nullptr);
    disconnect(&app_->selection(), nullptr, this, nullptr);
  }
  for (QObject* old :
       {static_cast<QObject*>(themes_.data()), static_cast<QObject*>(layoutScope_.data())})
    if (old) disconnect(old, nullptr, this, nullptr);
  app_ = app;
  themes_ = themes;
  layoutScope_ = layoutScope;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, &ChipSwitchBar::rebuild);
  connect(&app->selection(), &SelectionController::changed, this, &ChipSwitchBar::rebuild);
  connect(themes, &ThemeScope::changed, this, &ChipSwitchBar::restyle);
  // The layout scope is optional, unlike the other two.
  if (layoutScope) connect(layoutScope, &LayoutScope::mobileChanged, this, &ChipSwitchBar::rebuild);
  // Ends in rebuild, so attaching also fills the bar for the first time.
  restyle();
}

void ChipSwitchBar::restyle() {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  note_->setFont(t.font(t.text.bodySmall));
  QPalette palette = note_->palette();
  palette.setColor(QPalette::WindowText, t.color(t.colors.onSurfaceVariant));
  note_->setPalette(palette);
  strip_->restyle(t);

  const QList<QToolButton*> buttons =
      segments_->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  // Half of the 28 px height, 14, rounds the outer corners of the first and last segments into a
  // pill; inner corners get 0.
  const int radius = kToggleHeight / 2;
  for (int i = 0; i < buttons.size(); ++i) {
    const int left = i == 0 ? radius : 0;
    const int right = i == buttons.size() - 1 ? radius : 0;
    // Every segment but the first drops its left border, so that neighbours share one line instead
    // of drawing two side by side.
    buttons[i]->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; %2"
                       " border-top-left-radius: %3px; border-bottom-left-radius: %3px;"
                       " border-top-right-radius: %4px; border-bottom-right-radius: %4px; }"
                       " QToolButton:hover { background: %5; }"
                       " QToolButton:checked { background: %6; }")
            .arg(css(t.color(t.colors.outline)),
                 i == 0 ? QString() : QStringLiteral("border-left: none;"))
            .arg(left)
            .arg(right)
            .arg(css(withAlpha(t.color(t.colors.onSurface), kInkHover)),
                 css(t.color(t.colors.secondaryContainer))));
    // Holds one pixmap per checked state, so Qt swaps the ink with the background when a segment
    // is checked.
    QIcon icon;
    icon.addPixmap(glyphIcon(kTabs[i].icon, t.color(t.colors.onSurface), 16).pixmap(16),
                   QIcon::Normal, QIcon::Off);
    icon.addPixmap(glyphIcon(kTabs[i].icon, t.color(t.colors.onSecondaryContainer), 16).pixmap(16),
                   QIcon::Normal, QIcon::On);
    buttons[i]->setIcon(icon);
  }
  // Only goal chips hold a rendered icon; the cast gives null for the others. While the strip
  // shows, rebuild skips the chips, so this step is what recolours them.
  for (TagChipDraggable* chip : std::as_const(chips_))
    if (auto* goal = dynamic_cast<GoalBarChip*>(chipIn(chip))) goal->restyle();
  rebuild();
}

bool ChipSwitchBar::mobile() const { return LayoutScope::of(this); }

bool ChipSwitchBar::showsStrip() const {
  // app_ is tested first because the selection is reached through it. A selection of anything but
  // tasks leaves the chips in place.
  return app_ && mobile() && app_->selection().kind() == SelectionKind::Task &&
         app_->selection().isNotEmpty();
}

// Where room is short a single 28 px button steps through the tabs, in place of three segments of
// 36 px each.
bool ChipSwitchBar::cycling() const { return compact_ || mobile(); }

void ChipSwitchBar::setTab(ChipBarTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  rebuild();
}

void ChipSwitchBar::rebuild() {
  // Calls such as setFilters can come before the scopes are attached. The values are kept, and
  // attachScopes brings them on screen later.
  if (!app_ || !themes_) return;
  const bool strip = showsStrip();
  // Visibility is settled before layOut runs, since place() asks whether the strip is visible to
  // choose its branch.
  strip_->setVisible(strip);
  area_->setVisible(!strip);
  segments_->setVisible(!strip && !cycling());
  cycle_->setVisible(!strip && cycling());
  if (strip) {
    // The chips are left as they were behind the strip; the rebuild that hides it brings them up
    // to date.
    strip_->setCount(app_->selection().count());
  } else {
    buildChips();
    const Theme& t = themes_->theme();
    // The cycle button shows the tab it leads to, not the one on screen.
    const TabInfo& next = infoOf(nextTab(tab_));
    cycle_->setIcon(glyphIcon(next.icon, t.color(t.colors.onSurfaceVariant), 18));
    cycle_->setToolTip(QString::fromUtf8(next.label));
    cycle_->setAccessibleName(cycle_->toolTip());
    if (auto* group = segments_->findChild<QButtonGroup*>())
      group->button(static_cast<int>(tab_))->setChecked(true);
  }
  // Both calls are needed: this one asks the parent for a new height, while layOut places the
  // children now, since no resize event comes if the size stays the same.
  updateGeometry();
  layOut();
}

// Brings the chips in line with the current tab. Existing ones are matched by key and handed new
// values, which preserves their press and animation state; the rest are made new or dropped.
void ChipSwitchBar::buildChips() {
  AppState& app = *app_;
  const bool isMobile = mobile();
  std::optional<DragAxis> axis;
  if (isMobile) {
    // The mobile row scrolls sideways, so a chip is dragged out of it vertically.
    axis = DragAxis::vertical;
  } else if (kTouchPlatform) {
    axis = DragAxis::horizontal;
  }
  // chips_ starts empty and is refilled by `keep`, which takes each reused chip out of `old`. What
  // remains there at the end is no longer shown.
  QHash<QString, TagChipDraggable*> old = std::exchange(chips_, {});
  QList<QWidget*> shown;
  // The chip kept under `key`, or a new one; the drag carries the ids and
  // the colour, so a colour change makes a new chip.
  auto keep = [&](const QString& key, const TagChipDrag& drag, std::optional<QColor> color,
                   auto makeChip) -> BarChip* {
    // take() returns null for an unknown key, which is the sign to make a new chip.
    TagChipDraggable* draggable = old.take(key);
    if (!draggable) draggable = new TagChipDraggable(drag, color, axis, makeChip(), area_);
    DragSourceOptions options = draggable->dragSource().options();
    // Set on reused chips too, as the layout may have switched between mobile and desktop since
    // they were made.
    options.axis = axis;
    draggable->dragSource().setOptions(options);
    chips_.insert(key, draggable);
    shown << draggable;
    return chipIn(draggable);
  };
  // A chip not shown yet leaves its holder's cached size alone.
  auto refit = [](BarChip* chip) { chip->parentWidget()->layout()->invalidate(); };
  auto colorKey = [](std::optional<QColor> c) { return c ? c->name(QColor::HexArgb) : QString(); };

  if (tab_ == ChipBarTab::goals) {
    std::vector<std::shared_ptr<Goal>> goals =
        app.effectiveActiveGoals(day_.value_or(logicalToday(app.dayStartMinutes())));
    // Stable, so goals with the same date and name keep the order the app gave them.
    std::stable_sort(goals.begin(), goals.end(), goalBefore);
    for (const std::shared_ptr<Goal>& goal : goals) {
      const std::optional<QColor> color = goalColor(app, *goal);
      const TagChipDrag drag{.goalId = goal->id, .kind = TagDragKind::goal};
      // The cast holds because each kind of chip has its own key prefix, so a "goal:" key can only
      // find a GoalBarChip.
      auto* chip = static_cast<GoalBarChip*>(
          keep(QStringLiteral("goal:%1:%2").arg(goal->id, colorKey(color)), drag, color, [&] {
            auto* made = new GoalBarChip(nullptr);
            made->setObjectName(QStringLiteral("goalChip-") + goal->id);
            return made;
          }));
      // Left empty when no editor is on offer, which makes setGoal hide the add button.
      std::function<void()> onAdd;
      if (offersEditor(this, EditorIntents::Kind::newTask))
        onAdd = [this, goalId = goal->id] {
          // The day is read at the click, so it is the current one, while the goal's id was copied
          // when the chip was built.
          openNewTaskDialog(this, {.assignedDate = day_, .goalId = goalId});
        };
      chip->setGoal(goal->name, color, std::move(onAdd));
      refit(chip);
      const QString goalId = goal->id;
      // Renewed on each rebuild. The chip refuses a task that already belongs to this goal, so
      // only drops that change something are taken.
      chip->setActions(
          [this, goalId] { openGoalPage(this, goalId); },
          [goalId](const Task& task) { return task.goalId != goalId; },
          [this, drag](const QString& taskId) {
            if (app_) applyTagDragToTask(this, *app_, drag, taskId);
          });
    }
  } else {
    const bool modes = tab_ == ChipBarTab::modes;
    const std::optional<QString>& filter = modes ? modeFilterId_ : labelFilterId_;
    for (const std::shared_ptr<Tag>& tag : app.tagsOfKind(modes ? TagKind::Mode : TagKind::Label)) {
      std::optional<QColor> color;
      // Labels never get a colour here, so their keys stay the same, and LabelBarChip paints in
      // the primary colour.
      if (modes && tag->colorValue) color = QColor::fromRgba(QRgb(*tag->colorValue));
      const TagChipDrag drag{.kind = modes ? TagDragKind::mode : TagDragKind::label,
                             .tagId = tag->id};
      const QString prefix = modes ? QStringLiteral("modeChip-") : QStringLiteral("labelChip-");
      // Both ModeChip and LabelBarChip are TagPills, and the two prefixes keep their keys apart
      // even if ids were equal.
      auto* chip = static_cast<TagPill*>(
          keep(prefix + tag->id + colorKey(color), drag, color, [&]() -> BarChip* {
            BarChip* made = modes ? static_cast<BarChip*>(new ModeChip(nullptr))
                                  : new LabelBarChip(nullptr);
            made->setObjectName(prefix + tag->id);
            return made;
          }));
      // An unset filter equals no id, so then nothing is selected.
      const bool selected = filter == tag->id;
      chip->setTag(tag->name, color, selected);
      refit(chip);
      const QString id = tag->id;
      // A tap compares with the filter at that moment: tapping the active chip clears the filter,
      // tapping another sets its id. Every task is accepted as a drop.
      chip->setActions(
          [this, modes, id] {
            const std::optional<QString>& current = modes ? modeFilterId_ : labelFilterId_;
            // Copied because the owner may answer by calling setFilters, which rebuilds the bar
            // and replaces this very action.
            const FilterChanged callback = modes ? onModeFilter_ : onLabelFilter_;
            if (callback) callback(current == id ? std::nullopt : std::optional(id));
          },
          [](const Task&) { return true; },
          [this, drag](const QString& taskId) {
            if (app_) applyTagDragToTask(this, *app_, drag, taskId);
          });
    }
  }
  // Hidden at once but deleted later, because the rebuild may have been started from inside one of
  // these chips' own callbacks.
  for (TagChipDraggable* gone : std::as_const(old)) {
    gone->hide();
    gone->deleteLater();
  }
  // Set whether or not it is needed; setItems shows the note only when the list is empty.
  note_->setText(QString::fromUtf8(infoOf(tab_).emptyNote));
  area_->setItems(shown, isMobile);
}

// The single source of geometry. It changes nothing, so heightForWidth can try any width while
// layOut uses the real one.
ChipSwitchBar::Placement ChipSwitchBar::place(int width) const {
  Placement placement;
  // isVisibleTo also answers correctly before the bar itself is on screen, when isVisible would be
  // false for every child.
  if (strip_->isVisibleTo(this)) {
    placement.height = strip_->sizeHint().height();
    return placement;
  }
  const bool isMobile = app_ && mobile();
  const int padRight = isMobile ? tokens::kSpaceXs : tokens::kSpaceLg;
  const QWidget* toggle = cycling() ? static_cast<QWidget*>(cycle_) : segments_;
  const QSize toggleSize = toggle->sizeHint();
  const int areaWidth =
      std::max(0, width - kPadLeft - tokens::kSpaceMd - toggleSize.width() - padRight);
  const int areaHeight = area_->heightFor(areaWidth);
  placement.area = QRect(kPadLeft, tokens::kSpace2xs, areaWidth, areaHeight);
  placement.toggle =
      QRect(QPoint(kPadLeft + areaWidth + tokens::kSpaceMd, tokens::kSpace2xs), toggleSize);
  // The taller of chips and toggle counts, so a single run of low chips does not cut off the
  // toggle.
  placement.height =
      tokens::kSpace2xs + std::max(areaHeight, toggleSize.height()) + tokens::kSpaceSm;
  return placement;
}

// Hidden parts are given geometry too. While the strip shows, the area and the toggles get empty
// rectangles, and the next rebuild places them again.
void ChipSwitchBar::layOut() {
  const Placement placement = place(width());
  strip_->setGeometry(0, 0, width(), placement.height);
  area_->setGeometry(placement.area);
  segments_->setGeometry(placement.toggle);
  cycle_->setGeometry(placement.toggle);
}

int ChipSwitchBar::heightForWidth(int width) const { return place(width).height; }

QSize ChipSwitchBar::sizeHint() const {
  // A bar without a width yet is measured at 360 px, so the height hint comes from a plausible
  // wrap.
  const int w = width() > 0 ? width() : 360;
  return {w, heightForWidth(w)};
}

// The bar may shrink to any width, but keeps the height that its chips need at the present one.
QSize ChipSwitchBar::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void ChipSwitchBar::resizeEvent(QResizeEvent*) {
  // The height just received. A new one is asked for only when the content needs a different
  // height at this width, which keeps resizing from going round in circles.
  const int before = height();
  layOut();
  // A narrower bar may wrap onto more runs.
  if (place(width()).height != before) updateGeometry();
}

}  // namespace lumenfold
