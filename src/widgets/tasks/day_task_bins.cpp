/*
 * Fills the strip of per-day task columns under a lead-in margin and lets tasks and subtasks be
 * dropped onto a day. DayTaskBins splits its width among one DayTaskColumn per day and builds them
 * the first time it is tall enough. A column finds AppState through its scope and fills its list
 * from tasksOn. Drops go to AppState as commands and leave the list alone; the change buses then
 * mark the column stale, and a rebuild reads the tasks again. A stale column that is hidden waits
 * for its next show event.
 */
#include "widgets/tasks/day_task_bins.h"

#include <QEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/backlog_panel.h"

namespace lumenfold {

namespace {

// Opacities for withAlpha in paintEvent; the past-due tint is the stronger of the two hover tints.
constexpr double kAcceptedTint = 0.08;
constexpr double kPastDueTint = 0.14;
constexpr double kRestBorder = 0.35;
constexpr int kNameLines = 3;

const QString kEventHint = QStringLiteral("Release to delete event — its tasks land here");

}  // namespace

// A task already on this day is refused, since dropping it would change nothing, unless it has a
// chapterId. With day the 12th, a task on the 12th without a chapter is refused, while one with a
// chapter, on another day or with no day is taken.
bool acceptsIntoDay(const Task& task, DateTime day) {
  return !(task.assignedDate && sameDay(*task.assignedDate, day) && !task.chapterId);
}

void assignToDay(AppState& state, const std::vector<std::shared_ptr<Task>>& tasks, DateTime day) {
  if (!tasks.empty()) runCommand(state, cmd::dropTasksOnDay, {.tasks = tasks, .when = day});
}

// --- DayTaskColumn

DayTaskColumn::DayTaskColumn(DateTime day, QWidget* parent) : ThemedView(parent), day_(day) {
  setObjectName(QStringLiteral("dayTaskColumn-") + dayKey(day));
  auto* column = new QVBoxLayout(this);
  // The left border is painted in the margin.
  column->setContentsMargins(1, 0, 0, 0);
  column->setSpacing(0);

  // Shared by the add zone and the drop target over the whole column, so both follow the same
  // rules.
  const auto takes = [this](const std::shared_ptr<Task>& task) { return takesTask(task); };
  const auto assignOne = [this](const std::shared_ptr<Task>& task) { assign(task); };
  const auto promoteOne = [this](const SubtaskDrag& drag) { promote(drag); };
  addZone_ = new AddDropZone({.height = kAddZoneHeight,
                              .insets = QMargins(4, 0, 4, 6),
                              .onTap = [this] { openNewTaskDialog(this, {.assignedDate = day_}); },
                              .label = std::nullopt,
                              .iconSize = kAddZoneIcon,
                              .willAcceptTask = takes,
                              .onAcceptTask = assignOne,
                              .onAcceptSubtask = promoteOne});
  addZone_->setObjectName(QStringLiteral("dayBinAddZone"));
  column->addWidget(addZone_);

  list_ = new LazyTaskList;
  list_->setUnitOptions({.maxNameLines = kNameLines});
  // Cards line up with the add zone's box.
  list_->setSideMargin(tokens::kSpaceXs);
  column->addWidget(list_, 1);
  emptyHint_ = binEmptyHint(this);
  column->addWidget(emptyHint_, 1);
  emptyHint_->hide();

  // Not in the layout, because it has to cover the whole column. Its geometry is set by hand in
  // showEventHint and resizeEvent.
  eventHint_ = new DropToDeleteEventHint(kEventHint, this);
  eventHint_->hide();

  DropTarget::Handlers events = eventDeletingDrops(
      this, [this] { return std::optional<DateTime>(day_); },
      [this](bool shown) { showEventHint(shown); });
  new TaskAndSubtaskDropTarget(
      this,
      {.willAcceptTask = takes,
       .onAcceptTask = assignOne,
       .onAcceptSubtask = promoteOne,
       .onHover =
           [this](const std::vector<std::shared_ptr<Task>>& hovering, bool active) {
             if (!active) return setHover(Hover::none);
             const DateTime day = dateOnly(day_);
             // One late task marks the whole drag. Times are cut off first, so a task due on the
             // day itself is not late: over the 12th, due dates of the 11th and 15th give pastDue,
             // the 12th alone gives accepted.
             const bool late = std::any_of(hovering.begin(), hovering.end(), [&](const auto& task) {
               return task->dueDate && dateOnly(*task->dueDate) < day;
             });
             setHover(late ? Hover::pastDue : Hover::accepted);
           }},
      std::move(events));
}

DayTaskColumn::~DayTaskColumn() = default;

QString DayTaskColumn::headerText() const {
  return weekdayShort(day_) + u' ' + QString::number(day_.month()) + u'/' +
         QString::number(day_.day());
}

// A parent change may come before the column sits in its final tree, so the app is optional there.
// Polish arrives before the first show, and by then it is required.
bool DayTaskColumn::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return ThemedView::event(event);
}

void DayTaskColumn::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  // Both events can find the same app; returning here keeps the signals from being connected
  // twice.
  if (!app || app == app_) return;
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus()})
    connect(bus, &ChangeBus::changed, this, &DayTaskColumn::scheduleRebuild);
  if (LayoutScope* layout = LayoutScope::maybeOf(this))
    connect(layout, &LayoutScope::mobileChanged, this, &DayTaskColumn::syncHeader);
  syncHeader();
  stale_ = true;
  if (isVisible()) rebuild();
}

void DayTaskColumn::scheduleRebuild() {
  stale_ = true;
  // A hidden bin builds when it shows again.
  if (isVisible()) rebuildLater_.request();
}

void DayTaskColumn::showEvent(QShowEvent* event) {
  ThemedView::showEvent(event);
  if (stale_) rebuild();
}

void DayTaskColumn::rebuild() {
  if (!app_) return;
  stale_ = false;
  std::vector<std::shared_ptr<Task>> tasks = app_->tasksOn(day_);
  // Taken now because the vector is moved into the list below.
  const bool empty = tasks.empty();
  list_->setVisible(!empty);
  // While the event warning is up the hint stays hidden; showEventHint brings it back afterwards
  // if the list is still empty.
  emptyHint_->setVisible(empty && !eventHint_->isVisible());
  list_->setTasks(std::move(tasks));
}

// Reserves the top margin in which paintEvent draws the day. A height of 0 means no header, and
// paintEvent then stops after the border.
void DayTaskColumn::syncHeader() {
  int height = 0;
  if (!LayoutScope::of(this)) {
    const Theme& t = theme();
    height = tokens::kSpaceSm + int(std::ceil(t.textScaler.scale(t.text.labelMedium.lineHeight))) +
             tokens::kSpaceXs;
  }
  if (height == headerHeight_) return;
  headerHeight_ = height;
  layout()->setContentsMargins(1, height, 0, 0);
  update();
}

bool DayTaskColumn::takesTask(const std::shared_ptr<Task>& task) const {
  return acceptsIntoDay(*task, day_);
}

void DayTaskColumn::assign(const std::shared_ptr<Task>& task) {
  if (app_) assignToDay(*app_, dragSet(*app_, task), day_);
}

// The drag carries only ids, so both tasks are looked up at the drop, and nothing happens if
// either is not found.
void DayTaskColumn::promote(const SubtaskDrag& drag) {
  if (!app_) return;
  const std::shared_ptr<Task> parent = app_->taskById(drag.parentId);
  const std::shared_ptr<Task> subtask = app_->taskById(drag.subtaskId);
  if (parent && subtask) app_->promoteSubtask(parent, subtask, day_);
}

void DayTaskColumn::showEventHint(bool shown) {
  if (shown == eventHint_->isVisible()) return;
  // The empty bin's hint would show through the warning.
  emptyHint_->setVisible(!shown && list_->tasks().empty());
  eventHint_->setGeometry(rect());
  eventHint_->setVisible(shown);
  eventHint_->raise();
}

void DayTaskColumn::setHover(Hover hover) {
  if (hover == hover_) return;
  hover_ = hover;
  update();
}

void DayTaskColumn::resizeEvent(QResizeEvent* event) {
  ThemedView::resizeEvent(event);
  if (eventHint_->isVisible()) eventHint_->setGeometry(rect());
}

void DayTaskColumn::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  const QColor error = t.color(t.colors.error);
  QColor border = withAlpha(t.color(t.colors.outline), kRestBorder);
  if (hover_ == Hover::pastDue) {
    p.fillRect(rect(), withAlpha(error, kPastDueTint));
    border = error;
  } else if (hover_ == Hover::accepted) {
    p.fillRect(rect(), withAlpha(t.color(t.colors.primary), kAcceptedTint));
  }
  // Drawn after the tint so that the tint does not cover the line.
  p.fillRect(QRect(0, 0, 1, height()), border);
  if (headerHeight_ == 0) return;
  const bool today = sameDay(day_, Clock::now());
  QFont font = t.font(t.text.labelMedium);
  font.setWeight(today ? QFont::Bold : QFont::Medium);
  p.setFont(font);
  p.setPen(today ? t.color(t.colors.primary) : t.color(t.colors.onSurfaceVariant));
  // Takes off the same two spacings that syncHeader added, which leaves the scaled line height for
  // the text.
  const QRect line(1, tokens::kSpaceSm, width() - 1,
                   headerHeight_ - tokens::kSpaceSm - tokens::kSpaceXs);
  p.drawText(line, Qt::AlignCenter,
             QFontMetrics(font).elidedText(headerText(), Qt::ElideRight, line.width()));
}

// --- DayTaskBins

DayTaskBins::DayTaskBins(QList<DateTime> days, QWidget* parent)
    : QWidget(parent), days_(std::move(days)) {
  setObjectName(QStringLiteral("dayTaskBins"));
}

void DayTaskBins::setDays(QList<DateTime> days) {
  if (days == days_) return;
  days_ = std::move(days);
  if (built_) build();
}

void DayTaskBins::build() {
  // Set before relayout is called below, which would otherwise call build again.
  built_ = true;
  // A shifted week keeps the bins of the days it still shows.
  QHash<QString, DayTaskColumn*> kept;
  for (DayTaskColumn* column : std::as_const(columns_)) kept.insert(dayKey(column->day()), column);
  QList<DayTaskColumn*> columns;
  for (const DateTime& day : std::as_const(days_)) {
    DayTaskColumn* column = kept.take(dayKey(day));
    if (!column) column = new DayTaskColumn(day, this);
    columns << column;
  }
  // take removed every reused column, so only days no longer shown are left. Going from the
  // 3rd–9th to the 4th–10th keeps six columns, deletes the 3rd and creates the 10th.
  for (DayTaskColumn* gone : std::as_const(kept)) delete gone;
  columns_ = std::move(columns);
  relayout();
}

// Below kMinHeight the columns are hidden but kept, so growing again needs no new build.
void DayTaskBins::relayout() {
  const bool room = height() >= kMinHeight;
  if (room && !built_) return build();
  const int n = int(columns_.size());
  const double each = n > 0 ? double(std::max(0, width() - kLeadWidth)) / n : 0;
  for (int i = 0; i < n; ++i) {
    DayTaskColumn* column = columns_[i];
    if (!room) {
      column->hide();
      continue;
    }
    // Both edges are rounded from the exact share, so neighbours meet without gaps and rounding
    // does not add up. For 100 pixels and three days the edges are 0, 33, 67 and 100, giving
    // widths of 33, 34 and 33.
    const int left = kLeadWidth + int(std::lround(i * each));
    const int right = kLeadWidth + int(std::lround((i + 1) * each));
    column->setGeometry(left, 0, right - left, height());
    // Needed for new columns too, as a child added to a visible parent stays hidden until shown.
    column->show();
  }
}

void DayTaskBins::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

}  // namespace lumenfold
