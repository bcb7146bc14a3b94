/*
 * Paints and wires the small pieces that task lists and bins share: group headers, notes, add
 * zones, tag filters, drop handling and deferred rebuilds. The painted widgets build on
 * ThemedView, which binds to a theme scope at polish and repaints on a theme change or hover. They
 * look the theme up at each paint, so they keep no colours of their own. Drag payloads carry ids
 * only, so TaskAndSubtaskDropTarget resolves them against the model while hovering and once more
 * at the drop. A list rebuild goes through QueuedBuild, and old children leave through
 * retireWidget, so event handlers still running keep valid objects.
 */
#include "widgets/kit/task_list_shared.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtMath>

#include "models/chapter.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kDashedStroke = 1.2;
constexpr double kDash = 4;
constexpr double kDashGap = 3;
constexpr double kActiveFill = 0.08;

constexpr int kHeaderDot = 8;

constexpr int kBinHintSize = 11;
constexpr double kBinHintOpacity = 0.30;

// Serves as the whole height hint; with the Fixed vertical policy a layout gives the field exactly
// this height.
constexpr int kQuickAddMinHeight = 44;

// A line of text in a style, for the painted pieces of the lists.
QFont styled(const Theme& theme, const TextStyle& style, std::optional<int> weight = {}) {
  QFont font = theme.font(style);
  if (weight) font.setWeight(QFont::Weight(*weight));
  return font;
}

// Centred wrapped text inside a margin, as a list's empty note or a bin's hint.
class ListNote : public ThemedView {
 public:
  enum class Kind { note, binHint };
  ListNote(Kind kind, QString text, QWidget* parent) : ThemedView(parent), kind_(kind), text_(std::move(text)) {
    // Lets clicks pass to the widget beneath, so a note laid over a list or bin doesn't swallow
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(kind == Kind::note ? QStringLiteral("emptyListNote") : QStringLiteral("binEmptyHint"));
    setAccessibleName(text_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    QFont font = t.font(t.text.bodyMedium);
    QColor ink = t.color(t.colors.onSurfaceVariant);
    int margin = tokens::kSpace2xl;
    if (kind_ == Kind::binHint) {
      // Replaces whatever size the theme's font came with, so the hint stays at 11 px.
      font.setPixelSize(kBinHintSize);
      ink = withAlpha(t.color(t.colors.onSurface), kBinHintOpacity);
      margin = 0;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(rect().marginsRemoved(QMargins(margin, margin, margin, margin)),
               Qt::AlignCenter | Qt::TextWordWrap, text_);
  }

 private:
  Kind kind_;
  QString text_;
};

}  // namespace

void TagFilterState::pruneTagFilters(const AppState& state) {
  if (modeFilterId && !state.tagById(modeFilterId)) modeFilterId.reset();
  if (labelFilterId && !state.tagById(labelFilterId)) labelFilterId.reset();
}

bool TagFilterState::passes(const Task& task) const {
  // Both filters must pass when both are set; an unset filter lets every task through.
  if (modeFilterId && task.modeId != modeFilterId) return false;
  return !labelFilterId || task.labelIds.contains(*labelFilterId);
}

// --- ThemedView

bool ThemedView::event(QEvent* event) {
  // Polish comes once the view is about to be shown, when its ancestors are in place for the scope
  // lookup. The test on themes_ keeps a second polish from connecting the update twice.
  if (event->type() == QEvent::Polish && !themes_) {
    themes_ = &Scope<ThemeScope>::of(this);
    connect(themes_, &ThemeScope::changed, this, qOverload<>(&QWidget::update));
  }
  return QWidget::event(event);
}

void ThemedView::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ThemedView::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

const Theme& ThemedView::theme() const {
  // Tries the bound scope, then a search of the ancestors for views not yet polished, then a
  // default theme. The result is a reference into the scope, so use it at once rather than keep
  // it.
  if (themes_) return themes_->theme();
  if (ThemeScope* scope = ThemeScope::maybeOf(this)) return scope->theme();
  // A layout may ask for a size before the view hangs under the root; the
  // type scale answers that, and polish insists on the scope.
  static const Theme unthemed;
  return unthemed;
}

// --- GoalSectionHeader

GoalSectionHeader::GoalSectionHeader(std::shared_ptr<Goal> goal, QWidget* parent)
    : ThemedView(parent), goal_(std::move(goal)) {
  // Reads goal_ because the parameter has already been moved from. The goal must not be null.
  setObjectName(QStringLiteral("goalSectionHeader-") + goal_->id);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// The width covers only the margins, the dot and the gap, not the name: a long name is cut when
// painted and can't force the list wider. The height follows the text scale, rounded up so the
// line isn't clipped.
QSize GoalSectionHeader::sizeHint() const {
  const Theme& t = theme();
  const int line = qCeil(t.textScaler.scale(t.text.labelMedium.lineHeight));
  return {tokens::kSpaceXs * 2 + kHeaderDot + tokens::kSpaceSm,
          tokens::kSpaceMd + line + tokens::kSpace2xs};
}

void GoalSectionHeader::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor variant = t.color(t.colors.onSurfaceVariant);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.color(t.colors.onSurface), kHoverLayer));
    p.drawRoundedRect(QRectF(rect()), tokens::kRadiusTile, tokens::kRadiusTile);
  }
  const QRect row = rect().marginsRemoved(
      QMargins(tokens::kSpaceXs, tokens::kSpaceMd, tokens::kSpaceXs, tokens::kSpace2xs));
  const std::optional<QColor> dot = goalColor(AppScope::of(this), *goal_);
  p.setPen(Qt::NoPen);
  p.setBrush(dot.value_or(variant));
  // QRect::center() rounds down to a whole pixel, and the 0.5 brings it back to the middle of an
  // odd height. For a row 17 px high from 0, the centre reads 8, becomes 8.5, and the dot spans
  // 4.5 to 12.5.
  p.drawEllipse(QRectF(row.left(), row.center().y() + 0.5 - kHeaderDot / 2.0, kHeaderDot, kHeaderDot));
  const QFont font = styled(t, t.text.labelMedium, 600);
  p.setFont(font);
  p.setPen(variant);
  const QRect text = row.adjusted(kHeaderDot + tokens::kSpaceSm, 0, 0, 0);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(goal_->name, Qt::ElideRight, text.width()));
}

void GoalSectionHeader::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
  // position test lets the user slide off to cancel.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && goal_)
    openGoalPage(this, goal_->id);
}

// --- TaskAndSubtaskDropTarget

TaskAndSubtaskDropTarget::TaskAndSubtaskDropTarget(QWidget* widget, Fields fields,
                                                   std::optional<DropTarget::Handlers> others)
    : QObject(widget), widget_(widget), fields_(std::move(fields)), others_(std::move(others)) {
  DropTarget::Handlers handlers;
  // Task and subtask drags are decided here and never offered to `others_`, even when refused. A
  // refusal also clears the hover, so no highlight from an earlier accepted drag remains.
  handlers.willAccept = [this](const DragPayload& payload, QPoint at) {
    if (payload.is<TaskDrag>() || payload.is<SubtaskDrag>()) {
      const bool taken = takes(payload);
      if (!taken) setHover({}, false);
      return taken;
    }
    return others_ && others_->willAccept && others_->willAccept(payload, at);
  };
  handlers.move = [this](const DragPayload& payload, QPoint at) {
    if (payload.is<SubtaskDrag>()) {
      // A subtask counts as active with an empty hovering list, so `active()` and not the list
      // tells whether something is over the target.
      setHover({}, true);
    } else if (TaskPtr task = draggedTask(payload)) {
      setHover({task}, true);
    } else if (others_ && others_->move) {
      others_->move(payload, at);
    }
  };
  // No payload comes with a leave, so it is passed on whichever kind of drag it was.
  handlers.leave = [this] {
    setHover({}, false);
    if (others_ && others_->leave) others_->leave();
  };
  handlers.drop = [this](const DropDetails& details) {
    // Cleared first, so the widget already reads as inactive while the accept callbacks change the
    // model.
    setHover({}, false);
    if (const auto* subtask = details.payload.as<SubtaskDrag>()) {
      if (fields_.onAcceptSubtask) fields_.onAcceptSubtask(*subtask);
    } else if (details.payload.is<TaskDrag>()) {
      // Looked up again: the task may have gone while it was dragged.
      if (TaskPtr task = draggedTask(details.payload); task && takes(details.payload)) {
        // Called without a test for empty, so fields that let tasks through must set onAcceptTask;
        // onAcceptSubtask may be left out.
        fields_.onAcceptTask(task);
      }
    } else if (others_ && others_->drop) {
      others_->drop(details);
    }
  };
  // The handlers capture this object, which is a child of the widget; don't delete it earlier
  // while drags can still arrive.
  new DropTarget(widget, std::move(handlers));
}

TaskAndSubtaskDropTarget::TaskPtr TaskAndSubtaskDropTarget::draggedTask(const DragPayload& payload) const {
  const auto* drag = payload.as<TaskDrag>();
  if (!drag) return nullptr;
  AppState* app = AppScope::maybeOf(widget_);
  return app ? app->taskById(drag->taskId) : nullptr;
}

bool TaskAndSubtaskDropTarget::takes(const DragPayload& payload) {
  if (payload.is<SubtaskDrag>()) return true;
  const TaskPtr task = draggedTask(payload);
  // With no willAcceptTask, any task that still exists is taken. One that can't be found is
  // refused before the callback sees a null.
  return task && (!fields_.willAcceptTask || fields_.willAcceptTask(task));
}

void TaskAndSubtaskDropTarget::setHover(std::vector<TaskPtr> hovering, bool active) {
  // Moves repeat with the same task, so only a real change is reported. The new state is stored
  // before onHover runs, because a callback may read it back through `active()`.
  if (active == active_ && hovering == hovering_) return;
  hovering_ = std::move(hovering);
  active_ = active;
  if (fields_.onHover) fields_.onHover(hovering_, active_);
}

// --- The dashed outline

void paintDashedBorder(QPainter& p, const QRectF& box, const QColor& color) {
  // In pen widths, a 4 px dash at 1.2 px is about 3.33 and the 3 px gap is 2.5.
  QPen pen(color, kDashedStroke);
  // The pattern counts in pen widths.
  pen.setDashPattern({kDash / kDashedStroke, kDashGap / kDashedStroke});
  // Qt's default square cap would add half a stroke to both ends of a dash, turning 4 and 3 px
  // into 5.2 and 1.8.
  pen.setCapStyle(Qt::FlatCap);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A stroke is centred on its path; moving it in by 0.6 px keeps the outer edge on the box, where
  // the widget's edge can't clip it.
  const double half = kDashedStroke / 2;
  p.drawRoundedRect(box.adjusted(half, half, -half, -half), tokens::kRadiusSm, tokens::kRadiusSm);
  p.restore();
}

// --- AddDropZone

AddDropZone::AddDropZone(Fields fields, QWidget* parent) : ThemedView(parent), fields_(std::move(fields)) {
  setObjectName(QStringLiteral("addDropZone"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  if (fields_.label) setAccessibleName(*fields_.label);
  // The hover callback ignores its arguments, since paintEvent asks the target itself through
  // `active()`. The target is owned by this widget as its QObject child.
  target_ = new TaskAndSubtaskDropTarget(
      this, {.willAcceptTask = fields_.willAcceptTask,
             .onAcceptTask = fields_.onAcceptTask,
             .onAcceptSubtask = fields_.onAcceptSubtask,
             .onHover = [this](const auto&, bool) { update(); }});
}

// Painting and tap testing share this box, so a tap on the insets does nothing.
QRect AddDropZone::box() const { return rect().marginsRemoved(fields_.insets); }

QSize AddDropZone::sizeHint() const {
  const QMargins& m = fields_.insets;
  // The label is left out of the width, as it is shortened to the room there is.
  return {m.left() + m.right() + qCeil(fields_.iconSize), m.top() + qCeil(fields_.height) + m.bottom()};
}

QSize AddDropZone::minimumSizeHint() const { return sizeHint(); }

void AddDropZone::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF zone = box();
  const QColor primary = t.color(t.colors.primary);
  // An accepted drag wins over plain hover, in the fill as well as in the outline and label
  // colour.
  const bool on = active();
  if (on || hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(on ? withAlpha(primary, kActiveFill) : withAlpha(t.color(t.colors.onSurface), kHoverLayer));
    p.drawRoundedRect(zone, tokens::kRadiusSm, tokens::kRadiusSm);
  }
  paintDashedBorder(p, zone, on ? primary : t.color(t.colors.outlineVariant));

  const int icon = qRound(fields_.iconSize);
  const QFont font = t.font(t.text.labelLarge);
  const QFontMetrics metrics(font);
  const int gap = fields_.label ? 6 : 0;
  const int room = int(zone.width()) - icon - gap;
  const QString label =
      fields_.label ? metrics.elidedText(*fields_.label, Qt::ElideRight, std::max(0, room)) : QString();
  // Icon, gap and label are centred as one group. In a zone 200 px wide from 0, an 18 px icon, 6
  // px gap and 60 px label make 84, so the icon starts at 58 and the label at 82.
  const int width = icon + gap + metrics.horizontalAdvance(label);
  const double left = zone.center().x() - width / 2.0;
  const QRectF iconBox(left, zone.center().y() - icon / 2.0, icon, icon);
  glyphIcon(Glyph::plus, t.color(t.colors.outline), icon).paint(&p, iconBox.toAlignedRect());
  if (!label.isEmpty()) {
    p.setFont(font);
    p.setPen(on ? primary : t.color(t.colors.onSurfaceVariant));
    p.drawText(QRectF(iconBox.right() + gap, zone.top(), width, zone.height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
  }
}

void AddDropZone::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && box().contains(event->position().toPoint()) && fields_.onTap)
    fields_.onTap();
}

// --- chapterGoalGroups

std::vector<std::pair<std::shared_ptr<Goal>, std::vector<std::shared_ptr<Task>>>> chapterGoalGroups(
    AppState& state, const Chapter& chapter, const std::vector<std::shared_ptr<Task>>& tasks) {
  std::vector<std::pair<std::shared_ptr<Goal>, std::vector<std::shared_ptr<Task>>>> groups;
  // Maps a goal's id to its index in `groups`. The indexes hold only while nothing is inserted at
  // the front or erased, so both wait until all tasks are placed.
  QHash<QString, size_t> slot;
  for (const QString& id : chapter.goalIds) {
    const std::shared_ptr<Goal> named = state.goalById(id);
    if (!named) continue;
    const std::shared_ptr<Goal> goal = state.resolveGoalLink(named);
    // Two ids in the chapter may resolve to one goal; it keeps a single group at the place of the
    // first.
    if (!goal || slot.contains(goal->id)) continue;
    slot.insert(goal->id, groups.size());
    groups.emplace_back(goal, std::vector<std::shared_ptr<Task>>{});
  }
  std::vector<std::shared_ptr<Task>> ungrouped;
  for (const auto& task : tasks) {
    // A task without a goal and a task whose goal isn't in the chapter both end up ungrouped.
    const auto found = task->goalId ? slot.constFind(*task->goalId) : slot.constEnd();
    if (found == slot.constEnd()) {
      ungrouped.push_back(task);
    } else {
      groups[*found].second.push_back(task);
    }
  }
  // With goals A, B, C and tasks t1 (B), t2 (none), t3 (A), C is dropped here and the result is
  // none: t2, A: t3, B: t1. The leading group has a null goal, which callers must test before use.
  std::erase_if(groups, [](const auto& group) { return group.second.empty(); });
  if (!ungrouped.empty()) groups.insert(groups.begin(), std::pair(std::shared_ptr<Goal>(), std::move(ungrouped)));
  return groups;
}

// --- Notes

QWidget* emptyListNote(QWidget* context, const QString& text) {
  return new ListNote(ListNote::Kind::note, text, context);
}

QWidget* binEmptyHint(QWidget* context) {
  return new ListNote(ListNote::Kind::binHint, QStringLiteral("Drop tasks here"), context);
}

// --- QuickAddTaskField

QuickAddTaskField::QuickAddTaskField(std::optional<DateTime> day, QString hint, QWidget* parent)
    : ThemedView(parent), day_(day), hint_(std::move(hint)) {
  setObjectName(QStringLiteral("quickAddTaskField"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(hint_);
}

QSize QuickAddTaskField::sizeHint() const {
  return {2 * tokens::kSpaceLg + tokens::kIconLg, kQuickAddMinHeight};
}

void QuickAddTaskField::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px outline on whole pixels, so it stays sharp and inside the
  // widget.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = frame.height() / 2;
  p.setPen(QPen(t.color(t.colors.outline), 1));
  p.setBrush(hovered() ? withAlpha(t.color(t.colors.onSurfaceVariant), kHoverLayer) : QColor(Qt::transparent));
  p.drawRoundedRect(frame, radius, radius);
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  const QRect inner = rect().marginsRemoved(
      QMargins(tokens::kSpaceLg, tokens::kSpaceXs, tokens::kSpaceLg, tokens::kSpaceXs));
  // The integer centre of an even height falls one pixel short of the middle, hence the 1: at 44
  // px high it reads 21 and the icon is centred on 22.
  glyphIcon(Glyph::plus, ink, tokens::kIconLg)
      .paint(&p, QRect(inner.left(), inner.center().y() + 1 - tokens::kIconLg / 2, tokens::kIconLg,
                       tokens::kIconLg));
  const QFont font = t.font(t.text.labelLarge);
  p.setFont(font);
  p.setPen(ink);
  const QRect text = inner.adjusted(tokens::kIconLg + tokens::kSpaceMd, 0, 0, 0);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(hint_, Qt::ElideRight, text.width()));
}

void QuickAddTaskField::setVisible(bool visible) {
  // Showing is granted only if an editor is on offer at the time of the call. Nothing here watches
  // for a later change, so call it again when one is installed.
  ThemedView::setVisible(visible && offersEditor(this, EditorIntents::Kind::newTask));
}

void QuickAddTaskField::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    openNewTaskDialog(this, {.assignedDate = day_});
}

// --- QueuedBuild

void retireWidget(QWidget* widget) {
  if (!widget) return;
  // The widget is hidden and detached now but stays valid until control returns to the event loop.
  // A null widget is ignored.
  widget->hide();
  // Children made during this turn still wait for their polish, which
  // would look for scopes above a widget that no longer has a parent.
  QCoreApplication::removePostedEvents(widget, QEvent::PolishRequest);
  // Posted events are removed per receiver, so each descendant needs its own call; findChildren
  // searches the whole subtree by default.
  for (QWidget* child : widget->findChildren<QWidget*>())
    QCoreApplication::removePostedEvents(child, QEvent::PolishRequest);
  widget->setParent(nullptr);
  widget->deleteLater();
}

void QueuedBuild::request() {
  // Further requests fold into the one already waiting.
  if (queued_) return;
  queued_ = true;
  // With the owner as context, Qt drops the call if the owner is destroyed first. The lambda also
  // uses this object, which must therefore live as long as the owner, for instance as its member.
  QMetaObject::invokeMethod(
      owner_,
      [this] {
        // Reset before the build, so a request made during it queues another run instead of being
        // lost.
        queued_ = false;
        build_();
      },
      Qt::QueuedConnection);
}

}  // namespace lumenfold
