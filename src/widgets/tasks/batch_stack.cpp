/*
 * Shows the tasks of one batch as a stitched stack: open, with a gap band between neighbouring
 * cards, or folded to the first card with a painted layer for each further member. build() lays
 * the column from fields_ and the fold state; new fields, a settings change, a changed scope or a
 * fold that differs from what is shown lead back to it. Folding is shared state: a tap on the zone
 * toggles the batch's id in BatchFolds, whose signal brings the stack to rebuild. Drops on the
 * zone go to the app state, directly or after a dialog. The dialogs are coroutines, so whatever
 * they use after the wait is held weakly and checked again.
 */
#include "widgets/tasks/batch_stack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/base/core_seams.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/kit/undo_shortcuts.h"

namespace lumenfold {
namespace {

constexpr double kLayerRadius = 10;
constexpr double kLayerInset = 10;
constexpr double kLayerStep = 8;
constexpr double kLayerPadAcross = 10;
constexpr double kLayerPadDown = 3;
constexpr int kLinkIcon = 10;
constexpr int kGapFieldWidth = 160;
constexpr int kGapDialogMinWidth = 340;

// A refused look does not count: it keeps the muted ink and is told by its glyph and edge.
bool highlighted(DwellState look) { return look == DwellState::hovered || look == DwellState::armed; }

// Hovering alone keeps the zone's own glyph, because a drop at that point goes to
// dropDependencyOn; the add glyph waits for the armed look, when a drop opens the append dialog.
Glyph zoneGlyph(DwellState look, Glyph otherwise) {
  if (look == DwellState::armed) return Glyph::playlistAdd;
  if (look == DwellState::refused) return Glyph::block;
  return otherwise;
}

QColor zoneIconInk(const Theme& t, DwellState look) {
  return t.color(highlighted(look) ? t.colors.tertiary : t.colors.onSurfaceVariant);
}

// Fills and outlines a zone's shape for its look.
void paintZoneShape(QPainter& p, const QRectF& box, double radius, const Theme& t, DwellState look,
                    const QColor& base) {
  // A pen is centred on its path, so the shape is drawn in by half the edge to keep the stroke
  // inside the box: an edge of 1.5 moves every side in by 0.75.
  const double edge = look == DwellState::idle ? 1 : 1.5;
  const QPainterPath shape = roundedRect(box.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2),
                                         {0, 0, radius, radius});
  p.setPen(QPen(batchDropEdgeColor(t, look), edge));
  p.setBrush(batchDropTint(t, look, base));
  p.drawPath(shape);
}

// A piece added to a shown stack shows at once rather than after the
// layout's queued show; under a hidden one it waits to show with it.
void showNow(QWidget* piece) {
  if (piece->parentWidget()->isVisible()) piece->show();
}

// Looks the task up by id at the moment of the call. Null when there is no app state or the
// payload is not a task drag, so callers test the result.
std::shared_ptr<Task> draggedTask(AppState* app, const DragPayload& payload) {
  const auto* drag = payload.as<TaskDrag>();
  return app && drag ? app->taskById(drag->taskId) : nullptr;
}

QString gapText(int minutes) { return QString::number(minutes) + QStringLiteral("m gap"); }

// Any gap below 1 reads as none: 0 gives "no gap", 15 gives "15m gap". A folded layer leaves the
// gap out instead of saying there is none.
QString dividerLabel(const Task& task) {
  return task.batchGapBefore < 1 ? QStringLiteral("no gap") : gapText(task.batchGapBefore);
}

QString layerLabel(const Task& member) {
  if (member.batchGapBefore < 1) return member.name;
  return member.name + QStringLiteral(" · ") + gapText(member.batchGapBefore);
}

// "2/4 done", or empty while no member is done.
QString doneCount(const std::vector<std::shared_ptr<Task>>& tasks) {
  const auto done = std::count_if(tasks.begin(), tasks.end(),
                                  [](const std::shared_ptr<Task>& t) { return t->isCompleted; });
  // A count of zero gives an empty text, which paintFirstLayerEnd takes as nothing to draw and no
  // width to keep free.
  if (done == 0) return QString();
  return QString::number(done) + QLatin1Char('/') + QString::number(tasks.size()) +
         QStringLiteral(" done");
}

}  // namespace

// --- Colour helpers

QColor batchDropTint(const Theme& t, DwellState look, const QColor& base) {
  // Idle and refused leave the base colour as it is, so a refusal shows through the edge and the
  // glyph alone.
  const QColor tertiary = t.color(t.colors.tertiary);
  switch (look) {
    case DwellState::armed:
      return composite(tertiary, 0.22, base);
    case DwellState::hovered:
      return composite(tertiary, 0.08, base);
    case DwellState::idle:
    case DwellState::refused:
      break;
  }
  return base;
}

QColor batchDropEdgeColor(const Theme& t, DwellState look) {
  switch (look) {
    // The edge grows stronger with the look, from a faint neutral to tertiary at 0.55 while
    // hovered. Armed breaks out of the switch to the full tertiary below.
    case DwellState::idle:
      return withAlpha(neutralOutlineVariant(t), 0.6);
    case DwellState::refused:
      return withAlpha(t.color(t.colors.onSurfaceVariant), 0.5);
    case DwellState::hovered:
      return withAlpha(t.color(t.colors.tertiary), 0.55);
    case DwellState::armed:
      break;
  }
  return t.color(t.colors.tertiary);
}

// The look of a drop target without a shape of its own: nothing at all while idle, a bar along the
// bottom otherwise, and a wash over the whole box only when armed. The wash goes down first so
// that the bar lies on top of it.
void batchAppendUnderline(QPainter& p, const QRectF& box, const Theme& t, DwellState look) {
  const QColor tertiary = t.color(t.colors.tertiary);
  if (look == DwellState::armed) p.fillRect(box, withAlpha(tertiary, 0.22));
  QColor edge = Qt::transparent;
  switch (look) {
    case DwellState::idle:
      return;
    case DwellState::refused:
      edge = withAlpha(t.color(t.colors.onSurfaceVariant), 0.4);
      break;
    case DwellState::hovered:
      edge = withAlpha(tertiary, 0.45);
      break;
    case DwellState::armed:
      edge = tertiary;
      break;
  }
  // QRectF::bottom() is the true lower edge, unlike QRect's, which is one less. A box from 0 to 40
  // gets its bar from 37.5 to 40.
  p.fillRect(QRectF(box.left(), box.bottom() - 2.5, box.width(), 2.5), edge);
}

// --- Pieces under and between the cards

// A painted piece of the stack that may take a tap and shows its tooltip
// after a rest of the pointer.
class BatchStack::Piece : public QWidget {
 public:
  explicit Piece(BatchStack* stack) : QWidget(stack), stack_(stack) { new HoverToolTip(this); }

 protected:
  virtual bool tappable() const { return true; }
  virtual void tapped() = 0;
  const Theme& theme() const { return ThemeScope::of(this); }

  void mousePressEvent(QMouseEvent* e) override {
    // Only a left press on a tappable piece is remembered. Others go to QWidget, which ignores
    // them, so they pass on to the parent.
    pressed_ = e->button() == Qt::LeftButton && tappable();
    if (pressed_) e->accept();
    else QWidget::mousePressEvent(e);
  }
  // A press that became a drag never comes back here: the drag takes the
  // release.
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The exchange stands first so that it runs on every release: the flag is cleared even when
    // the pointer has left the piece or another button was let go, and a later release can't count
    // as a tap for an old press.
    const bool tap = std::exchange(pressed_, false) && e->button() == Qt::LeftButton &&
                     rect().contains(e->position().toPoint());
    if (tap) tapped();
  }

  BatchStack* stack_;

 private:
  bool pressed_ = false;
};

// The band between two cards that tells the gap before the lower one.
class BatchStack::GapDivider : public Piece {
 public:
  // build() makes new dividers each time, so the name in the tooltip is taken once here, while the
  // label is read from the task at each paint.
  GapDivider(BatchStack* stack, TaskPtr task) : Piece(stack), task_(std::move(task)) {
    setObjectName(QStringLiteral("gapDivider-") + task_->id);
    setFixedHeight(kGapDividerHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Gap before \"") + task_->name + QStringLiteral("\" — tap to edit"));
  }

  QString text() const { return dividerLabel(*task_); }

 protected:
  // The dialog gets the stack as its context, not this divider, since a rebuild during the wait
  // deletes dividers. The task goes along as a shared pointer and outlives the divider too.
  void tapped() override { showBatchGapDialog(stack_, task_); }

  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    p.fillRect(rect(), withAlpha(t.color(t.colors.surfaceContainerHighest), 0.6));
    const QColor border = withAlpha(neutralOutlineVariant(t), 0.4);
    p.fillRect(QRect(0, 0, 1, height()), border);
    p.fillRect(QRect(width() - 1, 0, 1, height()), border);
    const QFont font = t.font(t.text.labelSmall);
    const QString label = text();
    const QColor ink = t.color(t.colors.onSurfaceVariant);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    // Centres icon, a space of 4 and text as one group. At a width of 200 with 46 of text, left is
    // (200 - 10 - 4 - 46) / 2 = 70 and the text starts at 84.
    const double left = (width() - kLinkIcon - 4 - textWidth) / 2;
    p.drawPixmap(QPointF(left, (height() - kLinkIcon) / 2.0),
                 glyphIcon(Glyph::link, ink, kLinkIcon).pixmap(kLinkIcon));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(left + kLinkIcon + 4, 0, textWidth + 1, height()),
               Qt::AlignLeft | Qt::AlignVCenter, label);
  }

 private:
  TaskPtr task_;
};

// The strip under an open stack, or the layers under a collapsed one. With
// the batch-drag preference it takes tasks to append to the batch.
class BatchStack::AppendZone : public Piece {
 public:
  enum class Kind { collapse, expand };

  // Kind, drop taking and batch id are fixed here for the zone's life; build() compares all three
  // and replaces the zone when one differs. The object name must end in a dash and the batch id,
  // because that is where build() reads the id from.
  AppendZone(BatchStack* stack, Kind kind, bool takesDrops) : Piece(stack), kind_(kind) {
    const QString id = stack->batchId();
    const QString name = kind == Kind::collapse ? QStringLiteral("collapse")
                                                : QStringLiteral("expand");
    setObjectName(QStringLiteral("batchAppend-") + name + QLatin1Char('-') + id);
    if (!folded()) {
      setCursor(Qt::PointingHandCursor);
      setToolTip(kind == Kind::collapse
                     ? QStringLiteral("Collapse batch — or hold a dragged task here to add it")
                     : QStringLiteral("Expand batch — or hold a dragged task here to add it"));
    }
    // The handlers look up the dragged task and the last member when they run, so they follow
    // later setFields calls. Without the preference dwell_ stays null, and look() answers idle.
    if (takesDrops) {
      dwell_ = new DwellDragTarget(
          this, {.takes = payloadIs<TaskDrag>,
                 .refusalFor = [this](const DragPayload& p) { return refusal(p); },
                 .acceptRefused = true,
                 .onArmedDrop =
                     [this](const DropDetails& d) {
                       if (const TaskPtr dragged = draggedTask(stack_->app_, d.payload))
                         showBatchAppendDialog(stack_, dragged, last());
                     },
                 .onDrop =
                     [this](const DropDetails& d) {
                       if (const TaskPtr dragged = draggedTask(stack_->app_, d.payload))
                         dropDependencyOn(stack_, *stack_->app_, dragged, last());
                     },
                 .onRefusedDrop =
                     [this](const QString& text) {
                       // An empty text marks a refusal without a message; refusal() gives one when
                       // the dragged task can't be found.
                       if (!text.isEmpty()) showBatchRefusal(stack_, text);
                     }});
    }
    refresh();
  }

  Kind kind() const { return kind_; }
  bool takesDrops() const { return dwell_ != nullptr; }
  DwellState look() const { return dwell_ ? dwell_->state() : DwellState::idle; }

  // The members may have changed: the layers follow their count.
  void refresh() {
    // The folded zone needs one layer for each member after the first, which is the card itself:
    // four members at a layer height of 22 make 66. The max keeps the unsigned size from wrapping
    // below zero for an empty list.
    if (kind_ == Kind::collapse) {
      setFixedHeight(kCollapseStripHeight + (kTouchPlatform ? 4 : 0));
    } else {
      setFixedHeight(int(std::max<size_t>(1, stack_->fields_.tasks.size()) - 1) * layerHeight());
    }
    update();
  }

 protected:
  // With forceCollapsed a toggle could not open the stack, as collapsed() stays true, so the
  // layers leave the press to the parent.
  bool tappable() const override { return !folded(); }
  void tapped() override { stack_->toggleCollapsed(); }

  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind_ == Kind::collapse) return paintStrip(p, t);
    paintLayers(p, t);
  }

 private:
  // Only the forced fold, not the one the user toggles: layers folded by a tap keep their cursor,
  // icon and tap to open again.
  bool folded() const { return stack_->fields_.forceCollapsed; }
  // The member that dropped tasks come after. Needs a non-empty task list.
  const TaskPtr& last() const { return stack_->fields_.tasks.back(); }

  // Asks the app state whether the task may follow the last member. A payload without a known task
  // is refused with an empty text, so that onRefusedDrop stays silent.
  std::optional<QString> refusal(const DragPayload& payload) {
    const TaskPtr dragged = draggedTask(stack_->app_, payload);
    if (!dragged) return QString();
    return stack_->app_->batchAppendRefusal(dragged, last());
  }

  // refresh() sizes the zone with this and paintLayers() steps by it, so the layers fill the zone
  // exactly; change it for both or not at all. A line height of 16 gives 16 + 2 * 3 = 22. The
  // default text styles stand in while no theme scope is found above the zone, as can happen
  // during construction.
  int layerHeight() const {
    const ThemeScope* themes = ThemeScope::maybeOf(this);
    const double line = themes ? themes->theme().text.labelSmall.lineHeight
                               : TextStyles{}.labelSmall.lineHeight;
    return int(std::ceil(line + 2 * kLayerPadDown));
  }

  void paintStrip(QPainter& p, const Theme& t) {
    const DwellState state = look();
    paintZoneShape(p, rect(), tokens::kRadiusMd, t, state,
                   t.color(t.colors.surfaceContainerHighest));
    const QPointF corner(QPointF(rect().center()) -
                         QPointF(tokens::kIconXxs / 2.0, tokens::kIconXxs / 2.0));
    p.drawPixmap(corner, glyphIcon(zoneGlyph(state, Glyph::unfoldLess), zoneIconInk(t, state),
                                   tokens::kIconXxs)
                             .pixmap(tokens::kIconXxs));
  }

  void paintLayers(QPainter& p, const Theme& t) {
    // With forceCollapsed the layers always wear the idle look.
    const DwellState state = folded() ? DwellState::idle : look();
    const std::vector<TaskPtr>& tasks = stack_->fields_.tasks;
    AppState* app = stack_->app_;
    const QColor surface = t.color(t.colors.surfaceContainerHighest);
    const QColor ink = t.color(t.colors.onSurfaceVariant);
    const QFont font = t.font(t.text.labelSmall);
    const double h = layerHeight();
    // Starts at 1 because the first member is the card above the layers.
    for (size_t i = 1; i < tasks.size(); ++i) {
      const Task& member = *tasks[i];
      const double d = double(i - 1);
      // Each deeper layer is narrower by a step on both sides. At a width of 200 the third layer
      // has d = 2, an inset of 26 and a width of 148; the max below stops deep layers at zero
      // width once the insets meet.
      const double inset = kLayerInset + kLayerStep * d;
      const QRectF box(inset, d * h, std::max(0.0, width() - 2 * inset), h);
      const QColor base =
          app ? modeTint(*app, t, member.modeId, {.base = surface}).value_or(surface) : surface;
      paintZoneShape(p, box, kLayerRadius, t, state, base);

      QRectF text = box.adjusted(kLayerPadAcross, kLayerPadDown, -kLayerPadAcross, -kLayerPadDown);
      // The first layer shares its line with the done count and the icon. They are painted first
      // and their width taken off, so that the name is elided before it reaches them.
      if (i == 1) text.setRight(text.right() - paintFirstLayerEnd(p, t, text, state));
      // A copy for each member, so that the strike-out of a completed one does not carry over to
      // the next layer.
      QFont memberFont = font;
      memberFont.setStrikeOut(member.isCompleted);
      const QString label = layerLabel(member);
      p.setFont(memberFont);
      p.setPen(ink);
      p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(memberFont).elidedText(label, Qt::ElideRight, text.width()));
    }
  }

  // The done count and the unfold icon at the first layer's right; answers
  // the width they take.
  double paintFirstLayerEnd(QPainter& p, const Theme& t, const QRectF& text, DwellState state) {
    const QString count = doneCount(stack_->fields_.tasks);
    // Works from the right edge inward: icon and 4 of space, then count and 6 of space. A forced
    // fold has no icon, since it can't be opened; there a count 40 wide answers 46, and no count
    // answers 0.
    double right = text.right();
    if (!folded()) {
      right -= tokens::kIconXxs;
      p.drawPixmap(
          QPointF(right, text.center().y() - tokens::kIconXxs / 2.0),
          glyphIcon(zoneGlyph(state, Glyph::unfoldMore), zoneIconInk(t, state), tokens::kIconXxs)
              .pixmap(tokens::kIconXxs));
      right -= 4;
    }
    if (!count.isEmpty()) {
      const QFont font = t.font(t.text.labelSmall);
      const double w = QFontMetricsF(font).horizontalAdvance(count);
      p.setFont(font);
      p.setPen(t.color(t.colors.onSurfaceVariant));
      p.drawText(QRectF(right - w, text.top(), w + 1, text.height()),
                 Qt::AlignRight | Qt::AlignVCenter, count);
      right -= w + 6;
    }
    return text.right() - right;
  }

  Kind kind_;
  DwellDragTarget* dwell_ = nullptr;
};

// The frame over a batch whose members are all selected.
class BatchStack::Frame : public QWidget {
 public:
  explicit Frame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("batchSelectionFrame"));
    // The frame covers the whole stack, so without this it would take the clicks meant for the
    // cards and the zone.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    const QColor primary = t.color(t.colors.primary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(primary, 2));
    p.setBrush(withAlpha(primary, 0.06));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), tokens::kRadiusMd, tokens::kRadiusMd);
  }
};

void BatchFolds::toggle(const QString& batchId) {
  // remove() tells whether the id was there, so it is inserted only when it was not. The signal
  // names no batch; each listening stack compares its own fold state.
  if (!ids_.remove(batchId)) ids_.insert(batchId);
  emit changed();
}

// --- The stack

BatchStack::BatchStack(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
  setObjectName(QStringLiteral("batchStack-") + batchId());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, kMargin, 0, kMargin);
  column_->setSpacing(0);
  // Must exist before build(), which ends in syncFrame() and uses it. It stays out of the column,
  // so event() sets its geometry by hand.
  frame_ = new Frame(this);
  frame_->hide();
  // No scopes have been looked up yet, so this first layout is open unless forceCollapsed is set,
  // and takes no drops. attachScopes() builds again once it finds them.
  build();
}

BatchStack::~BatchStack() = default;

// Empty when there are no tasks or the first has no batch.
QString BatchStack::batchId() const {
  return fields_.tasks.empty() ? QString() : fields_.tasks.front()->batchId.value_or(QString());
}

bool BatchStack::collapsed() const {
  return fields_.forceCollapsed || (folds_ && folds_->folded(batchId()));
}

// Cards whose task is still shown are kept and given the new fields, so an update does not replace
// the whole stack.
void BatchStack::setFields(Fields fields) {
  fields_ = std::move(fields);
  build();
}

bool BatchStack::event(QEvent* e) {
  switch (e->type()) {
    // A new parent may not yet be joined to the tree that holds the app scope, so the lookup may
    // fail here. Polish comes before the first show, and by then the scope is required.
    case QEvent::ParentChange:
      attachScopes(false);
      break;
    case QEvent::Polish:
      attachScopes(true);
      break;
    case QEvent::Resize:
      // The frame is not in the layout and has to follow each resize; the stack's margins above
      // and below stay outside it.
      frame_->setGeometry(rect().adjusted(0, kMargin, 0, -kMargin));
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

// Finds the scopes above the stack and moves its connections to them. Without an app it returns
// early and leaves the present ones in place.
void BatchStack::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  if (!app) return;
  SettingsController* settings = SettingsScope::maybeOf(this);
  LayoutScope* layoutScope = LayoutScope::maybeOf(this);
  BatchFolds* folds = Scope<BatchFolds>::maybeOf(this);
  // The same four scopes mean nothing to do; going on would rebuild the stack each time it is
  // polished or reparented within the same tree.
  if (app == app_ && settings == settings_ && layoutScope == layoutScope_ && folds == folds_)
    return;
  // The old senders are let go before the pointers are overwritten. Otherwise a moved stack would
  // keep answering signals from the place it left.
  if (app_) disconnect(&app_->selection(), nullptr, this, nullptr);
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  if (layoutScope_) disconnect(layoutScope_, nullptr, this, nullptr);
  if (folds_) disconnect(folds_, nullptr, this, nullptr);
  app_ = app;
  settings_ = settings;
  layoutScope_ = layoutScope;
  folds_ = folds;
  if (folds) {
    connect(folds, &BatchFolds::changed, this, [this] {
      // The signal comes for every batch, so the stack compares its fold state with the kind of
      // zone it shows and rebuilds only when they differ.
      const bool shownFolded = zone_ && zone_->kind() == AppendZone::Kind::expand;
      if (collapsed() != shownFolded) build();
    });
  }
  connect(&app->selection(), &SelectionController::changed, this, &BatchStack::syncFrame);
  if (settings) connect(settings, &SettingsController::changed, this, &BatchStack::build);
  if (layoutScope)
    connect(layoutScope, &LayoutScope::mobileChanged, this, &BatchStack::syncDragSource);
  syncDragSource();
  build();
}

void BatchStack::syncDragSource() {
  // The source is made once and afterwards only given new options, so this can run on each change
  // of layout.
  DragSourceOptions options;
  if (LayoutScope::of(this) || kTouchPlatform) options.axis = DragAxis::horizontal;
  if (dragSource_) {
    dragSource_->setOptions(options);
    return;
  }
  // Both lambdas read fields_ when a drag starts, so they follow setFields(). The first task's id
  // stands for the batch in the payload, and the chip gets the number of tasks. They need a
  // non-empty task list.
  dragSource_ = new DragSource(
      this, [this] { return DragPayload::of(TaskDrag{fields_.tasks.front()->id}); },
      [this] {
        return centeredDragFeedback(
            taskDragChip(this, fields_.tasks.front()->name, int(fields_.tasks.size())));
      },
      options);
}

// Takes the task's card out of `spare` if it has one, or makes a new one, and records it in
// cards_. What remains in `spare` after the layout belongs to tasks no longer shown, and build()
// deletes it.
TaskCard* BatchStack::cardFor(const TaskPtr& task, BatchPosition position,
                              QHash<QString, TaskCard*>& spare) {
  TaskCard::Fields fields{.task = task,
                          .withCheckbox = fields_.withCheckbox,
                          .orderedTasks = fields_.orderedTasks,
                          .maxNameLines = fields_.maxNameLines,
                          .showGoal = fields_.showGoal,
                          .position = position,
                          .batchTasks = fields_.tasks};
  TaskCard* card = spare.take(task->id);
  if (card) {
    card->setFields(std::move(fields));
  } else {
    card = new TaskCard(std::move(fields), this);
    showNow(card);
  }
  cards_.insert(task->id, card);
  return card;
}

// Lays the column anew while keeping what it can: cards by task id, and the zone if its fixed
// traits still fit. Dividers are always made again. With no tasks it returns at once and leaves
// the pieces as they are.
void BatchStack::build() {
  if (fields_.tasks.empty()) return;
  while (QLayoutItem* item = column_->takeAt(0)) delete item;
  // Taking the items out of the column deleted the layout items, not their widgets, so the cards
  // are still alive here and wait to be claimed by cardFor().
  QHash<QString, TaskCard*> spare = std::exchange(cards_, {});
  for (QWidget* divider : dividers_) delete divider;
  dividers_.clear();

  const bool folded = collapsed();
  const auto kind = folded ? AppendZone::Kind::expand : AppendZone::Kind::collapse;
  const bool takesDrops =
      !fields_.forceCollapsed && settings_ && settings_->batchDragEnabled();
  // These three are set when a zone is made, so a change in one needs a new zone. For batch "b7"
  // the name ends in "-b7".
  if (zone_ && (zone_->kind() != kind || zone_->takesDrops() != takesDrops ||
                !zone_->objectName().endsWith(QLatin1Char('-') + batchId()))) {
    // Its own tap may have got here: it goes once that has returned.
    zone_->hide();
    // The old zone lives until the event loop deletes it, and its successor can have the same
    // name, as when only the drop preference changed. Clearing the name keeps a search by name
    // from finding the old one.
    zone_->setObjectName(QString());
    std::exchange(zone_, nullptr)->deleteLater();
  }

  if (folded) {
    // The other members' cards stay in `spare` and are deleted below; opening the stack makes them
    // again.
    column_->addWidget(cardFor(fields_.tasks.front(), BatchPosition::folded, spare));
  } else {
    for (size_t i = 0; i < fields_.tasks.size(); ++i) {
      const TaskPtr& task = fields_.tasks[i];
      if (i > 0) {
        auto* divider = new GapDivider(this, task);
        showNow(divider);
        dividers_.push_back(divider);
        column_->addWidget(divider);
      }
      // The last card counts as middle too, because the collapse strip follows it and closes the
      // stack.
      column_->addWidget(
          cardFor(task, i == 0 ? BatchPosition::first : BatchPosition::middle, spare));
    }
  }
  if (!zone_) {
    zone_ = new AppendZone(this, kind, takesDrops);
    showNow(zone_);
  }
  // A zone that was kept may have a different number of members now, which changes the height of
  // its layers.
  zone_->refresh();
  column_->addWidget(zone_);
  for (TaskCard* gone : std::as_const(spare)) delete gone;
  syncFrame();
}

// Matches the dividers on show: one text for each member after the first, so three tasks give two,
// and none while folded.
QStringList BatchStack::gapTexts() const {
  QStringList texts;
  if (collapsed()) return texts;
  for (size_t i = 1; i < fields_.tasks.size(); ++i) texts << dividerLabel(*fields_.tasks[i]);
  return texts;
}

// The names and gaps as paintLayers() draws them, but not shortened to the width. Empty while the
// stack is open.
std::vector<BatchStack::LayerText> BatchStack::layerTexts() const {
  std::vector<LayerText> texts;
  if (!collapsed()) return texts;
  for (size_t i = 1; i < fields_.tasks.size(); ++i)
    texts.push_back({layerLabel(*fields_.tasks[i]), fields_.tasks[i]->isCompleted});
  return texts;
}

QString BatchStack::doneText() const { return collapsed() ? doneCount(fields_.tasks) : QString(); }

// Changes only the shared set; the rebuild comes back through its changed signal. Without a
// BatchFolds scope a tap does nothing.
void BatchStack::toggleCollapsed() {
  if (folds_) folds_->toggle(batchId());
}

// Runs on each selection change and at the end of build(). The raise is needed because cards and
// dividers made since then are stacked above the frame.
void BatchStack::syncFrame() {
  const SelectionController* selection = app_ ? &app_->selection() : nullptr;
  framed_ = selection && std::all_of(fields_.tasks.begin(), fields_.tasks.end(),
                                     [&](const TaskPtr& t) { return selection->containsTask(t->id); });
  frame_->setVisible(framed_);
  if (framed_) frame_->raise();
}

// --- Units

QString batchUnitKey(const BatchRenderUnit& unit) {
  // The prefixes keep a task and a batch with equal ids apart. A batch unit must hold at least one
  // task.
  if (const auto* single = std::get_if<SingleTaskUnit>(&unit))
    return QStringLiteral("task:") + single->task->id;
  const auto& tasks = std::get<BatchStackUnit>(unit).tasks;
  return QStringLiteral("batch:") + tasks.front()->batchId.value_or(QString());
}

// Gives back `reuse` refilled when it fits, or else a new widget without a parent, which the
// caller has to place and own. A `reuse` that did not fit is left untouched, so the caller must
// still deal with it. Null is allowed, since qobject_cast passes it through.
QWidget* batchUnitWidget(const BatchRenderUnit& unit, const OrderedTasks& orderedTasks,
                         const BatchUnitOptions& options, QWidget* reuse) {
  if (const auto* single = std::get_if<SingleTaskUnit>(&unit)) {
    TaskCard::Fields fields{.task = single->task,
                            .withCheckbox = options.withCheckbox,
                            .orderedTasks = orderedTasks,
                            .maxNameLines = options.maxNameLines,
                            .showGoal = options.showGoal};
    auto* card = qobject_cast<TaskCard*>(reuse);
    // A card is reused only for the same task, while a stack may change to another batch, as
    // setFields() sorts its pieces by id.
    if (card && card->task()->id == single->task->id) {
      card->setFields(std::move(fields));
      return card;
    }
    return new TaskCard(std::move(fields));
  }
  BatchStack::Fields fields{.tasks = std::get<BatchStackUnit>(unit).tasks,
                            .orderedTasks = orderedTasks,
                            .withCheckbox = options.withCheckbox,
                            .maxNameLines = options.maxNameLines,
                            .showGoal = options.showGoal,
                            .forceCollapsed = options.forceCollapsed};
  if (auto* stack = qobject_cast<BatchStack*>(reuse)) {
    stack->setFields(std::move(fields));
    return stack;
  }
  return new BatchStack(std::move(fields));
}

// --- Dialogs

QCoro::Task<std::optional<int>> promptBatchGap(QWidget* context, QString title,
                                               BatchGapPrompt options) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("batchGapDialog"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(kGapDialogMinWidth);
  auto* column = dialogColumn(dialog.get(), title);
  // The column adds its own spacing next to the spacer, so only the rest is added: with kSpaceLg
  // at 16 and a spacing of 10, that would be 6. The max covers a column spaced wider than that.
  const int blockGap = std::max(0, tokens::kSpaceLg - column->spacing());
  if (options.body) {
    QLabel* body = dialogBody(*options.body);
    if (const ThemeScope* themes = ThemeScope::maybeOf(context))
      body->setFont(themes->theme().font(themes->theme().text.bodySmall));
    column->addWidget(body);
    column->addSpacing(blockGap);
  }
  if (options.extra) {
    column->addWidget(options.extra);
    column->addSpacing(blockGap);
  }

  auto* field = new QLineEdit(QString::number(options.initial));
  field->setObjectName(QStringLiteral("batchGapField"));
  field->setFixedWidth(kGapFieldWidth);
  // Only a hint for on-screen keyboards; other text can still be typed, which is why the answer is
  // checked below.
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  QLabel* suffix = mutedLine(QStringLiteral("min"));
  suffix->setWordWrap(false);
  suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The unit sits inside the field: the stretch pushes it to the right, and the text margin set
  // below keeps the digits from running under it. A suffix 22 wide gives a margin of 30.
  auto* inside = new QHBoxLayout(field);
  inside->setContentsMargins(0, 0, 8, 0);
  inside->addStretch(1);
  inside->addWidget(suffix);
  field->setTextMargins(0, 0, suffix->sizeHint().width() + 8, 0);
  column->addWidget(captioned(QStringLiteral("Gap between them"), field), 0, Qt::AlignLeft);

  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"),
                      filledButton(options.confirmLabel));
  QCoro::Task<std::optional<QString>> asking = runTextFieldModal(dialog.get(), field);
  const std::optional<QString> text = co_await asking;
  // A cancelled dialog answers nothing, which callers must keep apart from a gap of 0.
  if (!text) co_return std::nullopt;
  bool whole = false;
  const int read = text->toInt(&whole);
  // Text that is no whole number, is empty or overflows an int falls back to the initial gap; the
  // rest is clamped, so -5 becomes 0.
  co_return std::clamp(whole ? read : options.initial, 0, kMaxBatchGap);
}

QCoro::Task<> showBatchGapDialog(QWidget* context, std::shared_ptr<Task> task) {
  if (!context || !task) co_return;
  // The stack or the app state may be destroyed while the dialog is open. The scope is looked up
  // before the wait, while the context is sure to exist, and both pointers are tested again after
  // it.
  QPointer<QWidget> view(context);
  QPointer<AppState> state = AppScope::maybeOf(context);
  QCoro::Task<std::optional<int>> asking =
      promptBatchGap(context, QStringLiteral("Gap before \"") + task->name + QLatin1Char('"'),
                     {.initial = task->batchGapBefore});
  const std::optional<int> minutes = co_await asking;
  if (!minutes || !stillOnScreen(view) || !state) co_return;
  // The task is held by value in the coroutine, so it is still alive here even if the divider that
  // asked is gone.
  state->setTaskBatchGap(task, *minutes);
}

QCoro::Task<> showBatchAppendDialog(QWidget* context, std::shared_ptr<Task> dragged,
                                    std::shared_ptr<Task> target) {
  if (!context || !dragged || !target) co_return;
  QPointer<QWidget> view(context);
  QPointer<AppState> state = AppScope::maybeOf(context);
  QCoro::Task<std::optional<int>> asking = promptBatchGap(
      context,
      QStringLiteral("Batch \"") + dragged->name + QStringLiteral("\" after \"") + target->name +
          QLatin1Char('"'),
      {.body = QStringLiteral("They become one stitched card and schedule together as a chain."),
       .confirmLabel = QStringLiteral("Batch"),
       .initial = 0});
  const std::optional<int> minutes = co_await asking;
  if (!minutes || !stillOnScreen(view) || !state) co_return;
  // The drop was checked when it was made, but the tasks may have changed while the dialog was
  // open, so a refusal can still come back here. The screen is tested once more before the message
  // is shown.
  const std::optional<QString> refusal = state->appendTaskToBatch(dragged, *minutes, target);
  if (refusal && stillOnScreen(view)) showBatchRefusal(view, *refusal);
}

void showBatchRefusal(QWidget* context, const QString& text) {
  // The messenger is looked up from the context, and a null context skips the lookup.
  showFreshSnackBar(context ? SnackBarMessenger::maybeOf(context) : nullptr, text,
                    kBatchRefusalDuration);
}

}  // namespace lumenfold
