/*
 * Shows the unplanned tasks, or the archived ones, in a scrolled column that keeps widgets only
 * around the visible part, and takes drops that unplan tasks, promote subtasks or delete events. A
 * bus change, a filter or the archive toggle leads to a rebuild, which filters the tasks and hands
 * them to the list. The list groups them into units and lays out those near the viewport, and does
 * that last step again on scrolling and resizing. Nothing is built until the panel has found its
 * app state and theme, so app_ is null before that.
 */
#include "widgets/tasks/backlog_panel.h"

#include "widgets/kit/tokens.h"
#include "widgets/sharing/shared_task_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/chip_switch_bar.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold {

namespace {

constexpr double kListTint = 0.08;
constexpr double kHintFill = 0.10;
// Spare unit widgets kept for units that scroll in next.
constexpr size_t kSpareUnits = 8;
// What an unmeasured unit counts as before any is measured.
constexpr int kFirstEstimate = 64;
constexpr int kScrollStep = 24;

const QString kEventHint =
    QStringLiteral("Release to delete event — its tasks return to the backlog");
const QString kArchiveEmpty =
    QStringLiteral("Nothing archived.\nArchive a task from its menu to park it here.");
const QString kBacklogEmpty =
    QStringLiteral("Backlog is empty.\nDrop a task here to unassign it, or an event to delete it.");
const QString kFilteredEmpty = QStringLiteral("No backlog tasks match this filter.");

// Serves as both the test for accepting a drag and the test for which tasks of the drag set are
// sent on.
bool hasPlace(const Task& task) { return task.assignedDate || task.chapterId; }

// Unplans the drag set of `task`, whole batches included, in one step.
void moveToBacklog(AppState& state, const std::shared_ptr<Task>& task) {
  TaskList kept = expandBatches(state, dragSet(state, task));
  // The dragged task has a place, but others in its set or batch may not. Of three tasks where one
  // has neither date nor chapter, two are sent; if none is left, no command runs.
  std::erase_if(kept, [](const auto& t) { return !hasPlace(*t); });
  if (!kept.empty()) runCommand(state, cmd::dropTasksOnBacklog, {.tasks = kept});
}

}  // namespace

// --- DropToDeleteEventHint

DropToDeleteEventHint::DropToDeleteEventHint(QString message, QWidget* parent)
    : ThemedView(parent), message_(std::move(message)) {
  setObjectName(QStringLiteral("dropToDeleteEventHint"));
  // The hint covers the whole list while it shows, so mouse events have to pass through to what
  // lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(message_);
}

void DropToDeleteEventHint::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  const QColor error = t.color(t.colors.error);
  QPainter p(this);
  p.fillRect(rect(), withAlpha(error, kHintFill));
  const QFont font = t.font(t.text.bodyMedium);
  const QFontMetrics metrics(font);
  // Text width left after the outer margins, the icon and the gap; held at zero so that a very
  // narrow list doesn't give a negative rectangle.
  const int room = std::max(0, width() - 2 * tokens::kSpaceXl - tokens::kIconLg - tokens::kSpaceMd);
  // The height of 10000 is just room to wrap in; the returned rectangle has the size the wrapped
  // text really takes.
  const QRect text = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, message_);
  const int lineWidth = tokens::kIconLg + tokens::kSpaceMd + text.width();
  // Icon, gap and text are centred as one block: in a width of 300, a block of 200 starts at 50.
  const int left = (width() - lineWidth) / 2;
  const int centre = height() / 2;
  glyphIcon(Glyph::deleteOutlined, error, tokens::kIconLg)
      .paint(&p, QRect(left, centre - tokens::kIconLg / 2, tokens::kIconLg, tokens::kIconLg));
  p.setFont(font);
  p.setPen(error);
  p.drawText(QRect(left + tokens::kIconLg + tokens::kSpaceMd, centre - text.height() / 2,
                   text.width(), text.height()),
             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, message_);
}

// Builds handlers that look the event up by its id on each call instead of holding it, so an event
// that disappears during the drag is no longer accepted. The day is asked for at the drop, not
// when the handlers are made. The handlers keep `list` as a plain pointer, so it must outlive
// them.
DropTarget::Handlers eventDeletingDrops(QWidget* list,
                                        std::function<std::optional<DateTime>()> dayOf,
                                        std::function<void(bool)> showHint) {
  const auto eventOf = [list](const DragPayload& payload) -> std::shared_ptr<Event> {
    const auto* drag = payload.as<EventDrag>();
    AppState* app = drag ? AppScope::maybeOf(list) : nullptr;
    return app ? app->eventById(drag->eventId) : nullptr;
  };
  DropTarget::Handlers events;
  events.willAccept = [eventOf](const DragPayload& payload, QPoint) {
    return eventOf(payload) != nullptr;
  };
  events.move = [showHint](const DragPayload&, QPoint) { showHint(true); };
  events.leave = [showHint] { showHint(false); };
  events.drop = [list, dayOf, eventOf, showHint](const DropDetails& details) {
    // Comes before the lookup, so the hint goes away even when the event no longer exists and the
    // drop does nothing.
    showHint(false);
    const std::shared_ptr<Event> event = eventOf(details.payload);
    if (!event) return;
    AppState& state = AppScope::of(list);
    runCommand(state, cmd::deleteEventsPlacingTasks,
               {.events = eventDragSet(state, event), .when = dayOf()});
  };
  return events;
}

// --- LazyTaskList

LazyTaskList::LazyTaskList(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("lazyTaskList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kScrollStep);
}

// Replaces the tasks while keeping what was measured. keys_ and heights_ run in parallel by index,
// so the known heights must be read out before either is replaced. With A at 40, B unmeasured and
// C at 60, a new order of C, A, D starts as 60, 40, unknown.
void LazyTaskList::setTasks(std::vector<TaskPtr> tasks) {
  tasks_ = std::move(tasks);
  ordered_ = std::make_shared<const std::vector<TaskPtr>>(tasks_);
  units_ = batchRenderUnits(tasks_);
  // Marks every widget as out of date: widgetFor then hands a live widget its new unit even if the
  // key is the same.
  current_.clear();
  // Heights stay with their keys; a changed unit is measured again when it
  // shows.
  QHash<QString, int> known;
  for (size_t i = 0; i < keys_.size(); ++i)
    if (heights_.height(i) >= 0) known.insert(keys_[i], heights_.height(i));
  keys_.clear();
  std::vector<int> heights;
  heights.reserve(units_.size());
  for (const BatchRenderUnit& unit : units_) {
    // Keys have to be unique within the list, since both the live widgets and the carried-over
    // heights are found by them.
    keys_.push_back(batchUnitKey(unit));
    heights.push_back(known.value(keys_.back(), HeightIndex::kUnknown));
  }
  heights_.assign(std::move(heights));
  relayout();
}

void LazyTaskList::setTint(const QColor& tint) {
  if (tint == tint_) return;
  tint_ = tint;
  viewport()->update();
}

void LazyTaskList::setSideMargin(int margin) {
  if (margin == sideMargin_) return;
  sideMargin_ = margin;
  relayout();
}

// The average of the measured heights, rounded down, stands in for the others: three units with a
// sum of 200 give 66. It shifts as more units are measured, so the content height does too.
int LazyTaskList::estimate() const {
  const int measured = heights_.knownCount();
  return measured > 0 ? int(heights_.knownSum() / measured) : kFirstEstimate;
}

int LazyTaskList::heightOf(size_t index) const {
  const int h = heights_.height(index);
  return h >= 0 ? h : estimate();
}

int LazyTaskList::contentHeight() const {
  // The top margin counts twice, to leave the same gap below the last unit.
  return 2 * kTopMargin + int(heights_.total(estimate()));
}

int LazyTaskList::measure(QWidget* widget) const {
  // Polishing can change the font and margins, so it has to come before the size is asked for.
  widget->ensurePolished();
  const int width = measuredWidth_;
  return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// Looks first for the widget that showed this key in the last layout, then for a spare of the
// right kind, and makes a new one last. Taking the widget out of `previous` is essential: layUnits
// retires whatever remains there.
QWidget* LazyTaskList::widgetFor(size_t index, QHash<QString, QWidget*>& previous) {
  const BatchRenderUnit& unit = units_[index];
  const QString& key = keys_[index];
  if (QWidget* kept = previous.take(key)) {
    // Already handed its unit since the last setTasks, so plain scrolling reuses it without
    // refreshing it.
    if (current_.contains(kept)) return kept;
    QWidget* widget = batchUnitWidget(unit, ordered_, options_, kept);
    // The call may answer with a different widget; the old one then joins the spares instead of
    // staying visible under the new one.
    if (widget != kept) {
      kept->hide();
      spare_.push_back(kept);
    }
    current_.insert(widget);
    return widget;
  }
  // A spare of the unit's kind is handed the unit, the one that showed it
  // last if it is among them.
  const auto* single = std::get_if<SingleTaskUnit>(&unit);
  const auto fits = [&](QWidget* spare) {
    return single ? qobject_cast<TaskCard*>(spare) != nullptr
                  : qobject_cast<BatchStack*>(spare) != nullptr;
  };
  auto it = std::find_if(spare_.begin(), spare_.end(), [&](QWidget* spare) {
    auto* card = qobject_cast<TaskCard*>(spare);
    // For a batch `single` is null, so this search finds nothing and the one by kind below
    // decides.
    return single && card && card->task()->id == single->task->id;
  });
  if (it == spare_.end()) it = std::find_if(spare_.begin(), spare_.end(), fits);
  if (it != spare_.end()) {
    QWidget* spare = *it;
    spare_.erase(it);
    if (single) {
      // Both searches accept only a TaskCard for a single task, which is what makes the static
      // cast valid. The card may have shown another task, so its fields are all set again.
      auto* card = static_cast<TaskCard*>(spare);
      card->setFields({.task = single->task,
                       .withCheckbox = options_.withCheckbox,
                       .orderedTasks = ordered_,
                       .maxNameLines = options_.maxNameLines,
                       .showGoal = options_.showGoal});
      current_.insert(card);
      return card;
    }
    QWidget* stack = batchUnitWidget(unit, ordered_, options_, spare);
    current_.insert(stack);
    return stack;
  }
  QWidget* made = batchUnitWidget(unit, ordered_, options_);
  current_.insert(made);
  return made;
}

// Laying out changes the scroll bar, which can resize the viewport or move the value and so call
// back in here. The flag turns those nested calls away, and the loop picks up the width change
// instead. If a bar of 12 appears at a width of 300, the second pass measures at 288. Stopping
// after two passes keeps a bar that comes and goes from looping forever.
void LazyTaskList::relayout() {
  if (laying_) return;
  laying_ = true;
  // The scroll bar coming or going changes the width the units were
  // measured at; a second pass measures them again.
  for (int pass = 0; pass < 2; ++pass) {
    layUnits();
    if (std::max(0, viewport()->width() - 2 * sideMargin_) == measuredWidth_) break;
  }
  laying_ = false;
}

void LazyTaskList::layUnits() {
  const int width = std::max(0, viewport()->width() - 2 * sideMargin_);
  if (width != measuredWidth_) {
    measuredWidth_ = width;
    // Text wraps differently at another width, so all heights become unknown and the estimate
    // starts over.
    heights_.reset(units_.size());
  }
  // Must run before the value is read: after the list gets shorter, the new range pulls an old
  // scroll position back into bounds.
  syncScrollBar();
  const int top = verticalScrollBar()->value();
  const int view = viewport()->height();
  const int overscan = int(view * kOverscan);
  // The band reaches past the viewport on both sides by the overscan. With an overscan of 200, a
  // view of 400 scrolled to 1000 covers 800 to 1600.
  const int from = top - overscan;
  const int to = top + view + overscan;

  // Empties live_ for refilling; the widgets still in `previous` after the walk have left the
  // band.
  QHash<QString, QWidget*> previous = std::exchange(live_, {});
  // The walk starts at the first unit that reaches into the band: what lies
  // above it costs nothing however long the list.
  size_t i = heights_.rowAt(from - kTopMargin - 1, estimate());
  // y counts from the top of the content, not of the viewport; taking away `top` when the geometry
  // is set converts it.
  int y = kTopMargin + int(heights_.offsetOf(i, estimate()));
  for (; i < units_.size() && y <= to; ++i) {
    int h = heightOf(i);
    if (y + h >= from) {
      QWidget* widget = widgetFor(i, previous);
      if (widget->parentWidget() != viewport()) widget->setParent(viewport());
      // The real height replaces the estimate before y moves on, so the next unit sits flush. A
      // unit at 100 estimated at 64 but measured at 90 puts the next one at 190.
      h = measure(widget);
      heights_.set(i, h);
      widget->setGeometry(sideMargin_, y - top, width, h);
      // Needed for spares, which were hidden when retired, and after setParent, which hides a
      // widget.
      widget->show();
      live_.insert(keys_[i], widget);
    }
    y += h;
  }
  for (QWidget* gone : std::as_const(previous)) {
    gone->hide();
    spare_.push_back(gone);
  }
  // The spares beyond the pool go once the event that got here is over.
  while (spare_.size() > kSpareUnits) {
    current_.remove(spare_.front());
    spare_.front()->deleteLater();
    spare_.erase(spare_.begin());
  }
  // Measuring has replaced estimates, so the range is set again from the new content height.
  syncScrollBar();
}

// The range ends where the last unit meets the bottom edge: content of 1000 in a view of 400
// scrolls from 0 to 600. Content that fits gives 0 to 0.
void LazyTaskList::syncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int view = viewport()->height();
  bar->setPageStep(view);
  // Heard by the scroll area, which shows the bar only while it is needed.
  bar->setRange(0, std::max(0, contentHeight() - view));
}

void LazyTaskList::paintEvent(QPaintEvent*) {
  // An invalid colour means no tint.
  if (!tint_.isValid()) return;
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), tint_);
}

void LazyTaskList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The deltas aren't needed, because each layout computes positions from the scroll bar's value.
void LazyTaskList::scrollContentsBy(int, int) { relayout(); }

// --- BacklogPanel

BacklogPanel::BacklogPanel(bool hideScheduled, QWidget* parent)
    : QWidget(parent), hideScheduled_(hideScheduled) {
  setObjectName(QStringLiteral("backlogPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(tokens::kSpaceLg, tokens::kSpaceMd, tokens::kSpaceLg - 4, 0);
  title_ = new QLabel(QStringLiteral("Backlog"));
  title_->setObjectName(QStringLiteral("backlogTitle"));
  header->addWidget(title_, 1);
  toggle_ = new QToolButton;
  toggle_->setObjectName(QStringLiteral("archiveToggle"));
  toggle_->setAutoRaise(true);
  toggle_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  toggle_->setToolTip(QStringLiteral("Show archived tasks"));
  connect(toggle_, &QToolButton::clicked, this, &BacklogPanel::toggleArchive);
  header->addWidget(toggle_);
  column->addLayout(header);

  // The drop zone and the list share these three callbacks, so a task or subtask dropped on either
  // is handled alike.
  const auto takes = [this](const std::shared_ptr<Task>& task) { return takesTask(task); };
  const auto unplanOne = [this](const std::shared_ptr<Task>& task) { unplan(task); };
  const auto promoteOne = [this](const SubtaskDrag& drag) { promote(drag); };
  dropZone_ = new AddDropZone({.height = 36,
                               .insets = QMargins(12, 2, 12, 6),
                               .onTap = [this] { openNewTaskDialog(this, {}); },
                               .label = QStringLiteral("New task"),
                               .iconSize = 18,
                               .willAcceptTask = takes,
                               .onAcceptTask = unplanOne,
                               .onAcceptSubtask = promoteOne});
  dropZone_->setObjectName(QStringLiteral("backlogDropZone"));
  column->addWidget(dropZone_);

  chips_ = new ChipSwitchBar([this](std::optional<QString> id) { setModeFilter(std::move(id)); },
                             [this](std::optional<QString> id) { setLabelFilter(std::move(id)); },
                             std::nullopt, true);
  column->addWidget(chips_);
  column->addWidget(new TaskInviteList(this));

  list_ = new LazyTaskList;
  column->addWidget(list_, 1);
  // The overlays are children of the list but in no layout, so they have to be resized by hand
  // when it is.
  list_->installEventFilter(this);

  hint_ = new DropToDeleteEventHint(kEventHint, list_);
  hint_->hide();

  DropTarget::Handlers events = eventDeletingDrops(
      list_, [] { return std::optional<DateTime>(); },
      [this](bool shown) {
        // Moves report `shown` again and again during one drag; only a change of state does any
        // work.
        if (shown == hint_->isVisible()) return;
        placeOverlays();
        hint_->setVisible(shown);
        hint_->raise();
      });
  listTarget_ = new TaskAndSubtaskDropTarget(
      list_,
      {.willAcceptTask = takes,
       .onAcceptTask = unplanOne,
       .onAcceptSubtask = promoteOne,
       .onHover =
           [this](const auto&, bool active) {
             // The theme is looked up at each hover, so the tint follows a theme change. The
             // default QColor is invalid, which clears the tint.
             const Theme* theme = active ? &ThemeScope::of(this) : nullptr;
             list_->setTint(theme ? withAlpha(theme->color(theme->colors.primary), kListTint)
                                  : QColor());
           }},
      std::move(events));
}

BacklogPanel::~BacklogPanel() = default;

// On a parent change the scopes may not be above the panel yet, so a failed lookup is tolerated;
// by the time of polishing, before the first show, they are required.
bool BacklogPanel::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

bool BacklogPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::Resize) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void BacklogPanel::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  // Runs on several events, so the same app must not get through twice: each bus would be
  // connected again and rebuild the panel more than once.
  if (!app || !themes || app == app_) return;
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, &BacklogPanel::scheduleRebuild);
  // The cards follow the theme themselves; only the header is dressed here.
  connect(themes, &ThemeScope::changed, this, &BacklogPanel::restyle);
  rebuild();
}

// Bus changes go through the queue, while the filter setters and the archive toggle rebuild at
// once.
void BacklogPanel::scheduleRebuild() { rebuildLater_.request(); }

// Uses app_ unchecked, so it may be called only after the scopes are attached; rebuild makes sure
// of that.
std::vector<std::shared_ptr<Task>> BacklogPanel::listed() {
  AppState& state = *app_;
  std::vector<std::shared_ptr<Task>> tasks =
      showArchived_ ? state.archivedTasks() : state.backlog();
  std::erase_if(tasks, [&](const std::shared_ptr<Task>& task) {
    // Schedule and chapter matter only for the backlog; archived tasks are held to the tag filters
    // alone.
    if (!showArchived_) {
      if (hideScheduled_ && state.taskIsScheduled(*task)) return true;
      if (state.taskInActiveChapter(*task)) return true;
    }
    return !filters_.passes(*task);
  });
  return tasks;
}

void BacklogPanel::rebuild() {
  if (!app_) return;
  // Comes first, so that neither the chips nor the task list below work with a tag that is gone.
  filters_.pruneTagFilters(*app_);
  restyle();
  title_->setText(showArchived_ ? QStringLiteral("Archive") : QStringLiteral("Backlog"));
  toggle_->setToolTip(showArchived_ ? QStringLiteral("Back to the backlog")
                                    : QStringLiteral("Show archived tasks"));
  dropZone_->setVisible(!showArchived_);
  chips_->setFilters(filters_.modeFilterId, filters_.labelFilterId);

  std::vector<std::shared_ptr<Task>> tasks = listed();
  QString note;
  if (tasks.empty()) {
    note = showArchived_ ? kArchiveEmpty : filters_.anyFilter() ? kFilteredEmpty : kBacklogEmpty;
  }
  // The note is replaced only when its text changes, so repeated rebuilds of an empty list keep
  // the same widget. An empty text means there are tasks and just removes the note.
  if (note != noteText_) {
    delete std::exchange(note_, nullptr);
    noteText_ = note;
    if (!note.isEmpty()) {
      note_ = emptyListNote(list_, note);
      placeOverlays();
      note_->show();
      // The new note is the topmost child and would cover the delete hint during a drag.
      hint_->raise();
    }
  }
  list_->setTasks(std::move(tasks));
}

// Called by rebuild as well as on theme changes, because the icon also depends on whether the
// archive is showing.
void BacklogPanel::restyle() {
  const Theme& theme = ThemeScope::of(this);
  title_->setFont(theme.font(theme.text.titleMedium));
  toggle_->setIcon(glyphIcon(showArchived_ ? Glyph::inventoryFilled : Glyph::inventoryOutlined,
                             theme.color(theme.colors.onSurfaceVariant), tokens::kIconMd));
}

void BacklogPanel::placeOverlays() {
  if (note_) note_->setGeometry(list_->rect());
  hint_->setGeometry(list_->rect());
}

void BacklogPanel::toggleArchive() {
  showArchived_ = !showArchived_;
  // The other list starts at its top instead of at the scroll position of the one being left.
  list_->verticalScrollBar()->setValue(0);
  rebuild();
}

void BacklogPanel::setModeFilter(std::optional<QString> id) {
  // An empty id clears the filter.
  filters_.modeFilterId = std::move(id);
  rebuild();
}

void BacklogPanel::setLabelFilter(std::optional<QString> id) {
  filters_.labelFilterId = std::move(id);
  rebuild();
}

bool BacklogPanel::takesTask(const std::shared_ptr<Task>& task) const { return hasPlace(*task); }

void BacklogPanel::unplan(const std::shared_ptr<Task>& task) {
  if (app_) moveToBacklog(*app_, task);
}

void BacklogPanel::promote(const SubtaskDrag& drag) {
  if (!app_) return;
  // Both are looked up by id at the drop; if either is gone by then, nothing happens.
  const std::shared_ptr<Task> parent = app_->taskById(drag.parentId);
  const std::shared_ptr<Task> subtask = app_->taskById(drag.subtaskId);
  if (parent && subtask) app_->promoteSubtask(parent, subtask);
}

}  // namespace lumenfold
