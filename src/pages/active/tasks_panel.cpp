/*
 * Keeps one day's scrolling task list in step with the app state. A new day, a new filter and a
 * change signal from the items, projects or tags bus all end in rebuild(), which filters the
 * tasks, splits them into runs and reuses the widgets whose keys are still listed. Nothing is
 * listed until attachScopes() has found both an AppState and a ThemeScope up the widget tree. The
 * empty-list note and the event hint lie over the list outside the layouts, so they are placed by
 * hand whenever the size changes.
 */
#include "pages/active/tasks_panel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/batch_groups.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/chapters/chapter_separator.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/chip_switch_bar.h"

namespace lumenfold {

namespace {

constexpr int kSideMargin = 12;
constexpr double kSubtaskTint = 0.06;

const QString kQuickAddHint = QStringLiteral("Create a task...");
const QString kEventHint = QStringLiteral("Release to delete event — its tasks land on this day");
const QString kFilteredEmpty = QStringLiteral("No tasks match the current filters.");
const QString kDayEmpty = QStringLiteral(
    "No tasks assigned to this day.\nAdd one above, or assign some in the Plan view.");

using TaskPtr = std::shared_ptr<Task>;

// One run of cards that is its own order for range selection, under the
// key prefix that keeps its widgets apart from another run's.
struct Run {
  QString prefix;
  std::vector<TaskPtr> tasks;
};

}  // namespace

TasksPanel::TasksPanel(DateTime day, QWidget* parent)
    : QWidget(parent), day_(day), scroll_(new QScrollArea), column_(new QWidget) {
  setObjectName(QStringLiteral("agendaTasksPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("tasksPanelTitle"));
  title_->setContentsMargins(kSideMargin, tokens::kSpaceLg, kSideMargin, tokens::kSpaceMd);
  outer->addWidget(title_);
  quickAddRow_ = new QVBoxLayout;
  quickAddRow_->setContentsMargins(kSideMargin, 0, kSideMargin, tokens::kSpaceMd);
  outer->addLayout(quickAddRow_);
  placeQuickAdd();

  bar_ =
      new ChipSwitchBar([this](std::optional<QString> id) { setModeFilter(std::move(id)); },
                        [this](std::optional<QString> id) { setLabelFilter(std::move(id)); }, day_,
                        /*compact=*/false);
  outer->addWidget(bar_);

  scroll_->setObjectName(QStringLiteral("agendaTasks"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  layout_ = new QVBoxLayout(column_);
  layout_->setContentsMargins(kSideMargin, tokens::kSpaceXs, kSideMargin, tokens::kSpaceLg);
  layout_->setSpacing(0);
  layout_->addStretch(1);
  scroll_->setWidget(column_);
  // The scroll area gives its widget a background; the panel's tint shows
  // through instead.
  column_->setAutoFillBackground(false);
  outer->addWidget(scroll_, 1);
  // The empty-list note is in no layout; eventFilter() watches for resizes of the scroll area to
  // keep the note covering it.
  scroll_->installEventFilter(this);

  hint_ = new DropToDeleteEventHint(kEventHint, this);
  hint_->hide();

  // Tasks are the cards' to take; the panel takes events and subtasks.
  DropTarget::Handlers events = eventDeletingDrops(
      this, [this] { return std::optional<DateTime>(day_); },
      [this](bool shown) {
        // Repeated hover reports with the same state do nothing. The raise matters after a change
        // of day: the quick-add field is then a newer child than the hint and would be stacked
        // above it.
        if (shown == hint_->isVisible()) return;
        hint_->setGeometry(rect());
        hint_->setVisible(shown);
        hint_->raise();
      });
  new TaskAndSubtaskDropTarget(
      this,
      {.willAcceptTask = [](const TaskPtr&) { return false; },
       .onAcceptTask = [](const TaskPtr&) {},
       .onAcceptSubtask = [this](const SubtaskDrag& drag) { promote(drag); },
       .onHover = [this](const auto&, bool active) { setSubtaskHover(active); }},
      std::move(events));
}

bool TasksPanel::event(QEvent* event) {
  // A new parent may itself not be in the window yet, so a failed lookup is allowed there. By the
  // time the panel is polished, before it is first shown, the scopes have to be found.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

bool TasksPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_ && event->type() == QEvent::Resize) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void TasksPanel::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (!app || !themes) return;
  // restyle() reads themes_ without a check, so it may only run once the pointer is set.
  if (rebind(themes_, themes, this)) {
    connect(themes, &ThemeScope::changed, this, &TasksPanel::restyle);
    restyle();
  }
  // Moving within the same app must stop here, or each bus would be connected a second time and
  // every change would rebuild twice.
  if (app == app_) return;
  // app_ is a QPointer and reads null once its app is destroyed, in which case there is nothing
  // left to disconnect.
  if (app_)
    for (const ChangeBus* bus : {&app_->itemsBus(), &app_->projectsBus(), &app_->tagsBus()})
      disconnect(bus, nullptr, this, nullptr);
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, &TasksPanel::rebuild);
  rebuild();
}

void TasksPanel::restyle() {
  const Theme& theme = themes_->theme();
  title_->setFont(theme.font(theme.text.titleMedium));
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, theme.color(theme.colors.onSurface));
  title_->setPalette(palette);
  update();
}

void TasksPanel::setDay(DateTime day) {
  // Asking for the current day again still refreshes the list, but it keeps the quick-add field
  // and whatever state that holds.
  if (day != day_) {
    day_ = day;
    placeQuickAdd();
  }
  rebuild();
}

// The quick-add button is made for its day.
void TasksPanel::placeQuickAdd() {
  delete quickAdd_;
  quickAdd_ = new QuickAddTaskField(day_, kQuickAddHint);
  quickAddRow_->addWidget(quickAdd_);
  // A layout shows a newly added child only on a later pass of the event loop, which would leave a
  // gap in the row until then.
  if (isVisible()) quickAdd_->show();
}

// A row's widget lives as long as its row is listed, so whatever it opened
// (a card's menu) still finds it after a rebuild.
void TasksPanel::rebuild() {
  if (!app_) return;
  AppState& app = *app_;
  // Pruning comes first because both the chip bar and the filter test below read filters_.
  filters_.pruneTagFilters(app);
  title_->setText(QStringLiteral("Tasks · ") + fmtDate(day_));
  bar_->setDay(day_);
  bar_->setFilters(filters_.modeFilterId, filters_.labelFilterId);

  const auto fails = [this](const TaskPtr& task) { return !filters_.passes(*task); };
  std::vector<TaskPtr> dayList = app.tasksOn(day_);
  std::erase_if(dayList, fails);
  const std::shared_ptr<Chapter> chapter = app.chapterContaining(day_);
  std::vector<TaskPtr> chapterList;
  if (chapter) {
    chapterList = app.tasksForChapter(*chapter);
    // Tasks assigned to the shown day belong to the day list and would otherwise appear twice.
    // With Wednesday shown, a chapter task set for Wednesday is dropped here, while one set for
    // Thursday or for no day stays.
    std::erase_if(chapterList, [&](const TaskPtr& task) {
      return fails(task) || (task->assignedDate && sameDay(*task->assignedDate, day_));
    });
  }

  // From here on, old holds the rows of the last build. Each row still wanted is taken out of it
  // and put back into rows_, so what remains at the end is no longer listed. Keys must be unique
  // within one build: a second insert under the same key would push the first widget out of rows_
  // while it still stood in the layout.
  QHash<QString, QWidget*> old = std::exchange(rows_, {});
  std::vector<QWidget*> order;
  const auto keep = [&](const QString& key, auto make) {
    QWidget* widget = old.take(key);
    if (!widget) widget = make();
    rows_.insert(key, widget);
    order.push_back(widget);
  };
  const auto addRun = [&](const Run& run) {
    // All cards of a run share this one copy of its order, which outlives the Run that was passed
    // in.
    const auto ordered = std::make_shared<const std::vector<TaskPtr>>(run.tasks);
    for (const BatchRenderUnit& unit : batchRenderUnits(run.tasks)) {
      const QString key = run.prefix + batchUnitKey(unit);
      QWidget* kept = old.take(key);
      QWidget* widget = batchUnitWidget(unit, ordered, {}, kept);
      // A kept widget may be handed back or replaced by another. Once replaced it has to be
      // deleted here, since it has already left old and the cleanup below won't see it.
      if (kept && widget != kept) delete kept;
      rows_.insert(key, widget);
      order.push_back(widget);
    }
  };
  addRun({QStringLiteral("day/"), dayList});
  if (chapter && !chapterList.empty()) {
    keep(QStringLiteral("chapter/") + chapter->id, [&] { return new ChapterSeparator(chapter); });
    for (auto& [goal, tasks] : chapterGoalGroups(app, *chapter, chapterList)) {
      // Tasks without a goal get no header, and their group is the empty string. A goal with id g1
      // gives the header key goal/g1 and card keys starting with group/g1/, while the goalless
      // run's keys start with group//.
      const QString group = goal ? goal->id : QString();
      if (goal) keep(QStringLiteral("goal/") + group, [&] { return new GoalSectionHeader(goal); });
      addRun({QStringLiteral("group/%1/").arg(group), std::move(tasks)});
    }
  }
  // Deleting a widget also takes it out of its layout, so the indexes below count only live rows.
  for (QWidget* gone : std::as_const(old)) delete gone;
  // Every row to its place; the stretch stays last. A new row shows at
  // once, not when the event loop next gets round to it.
  for (int i = 0; i < int(order.size()); ++i) {
    // Rows before i are already in place, so taking the row out and inserting it at i gives the
    // new order. If A, B, C becomes C, A, then B is gone by now, C moves to 0 and A to 1.
    layout_->removeWidget(order[size_t(i)]);
    layout_->insertWidget(i, order[size_t(i)]);
    if (column_->isVisible()) order[size_t(i)]->show();
  }

  QString note;
  // The note needs both lists empty: on a day with no tasks of its own, other chapter tasks still
  // count as content.
  if (dayList.empty() && chapterList.empty())
    note = filters_.anyFilter() ? kFilteredEmpty : kDayEmpty;
  showNote(note);
}

void TasksPanel::showNote(const QString& text) {
  // Most rebuilds leave the text as it was, and the note widget then stays instead of being made
  // again.
  if (text == noteText_) return;
  delete std::exchange(note_, nullptr);
  noteText_ = text;
  if (text.isEmpty()) return;
  note_ = emptyListNote(scroll_, text);
  // The note needs its geometry before it shows, as no resize of the list may follow to place it.
  placeOverlays();
  note_->show();
}

void TasksPanel::placeOverlays() {
  if (note_) note_->setGeometry(scroll_->rect());
}

void TasksPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  hint_->setGeometry(rect());
}

void TasksPanel::paintEvent(QPaintEvent*) {
  // The tint is painted under the child widgets and shows through the list because its viewport
  // and column fill no background.
  if (!subtaskHover_ || !themes_) return;
  const Theme& theme = themes_->theme();
  QPainter(this).fillRect(rect(), withAlpha(theme.color(theme.colors.primary), kSubtaskTint));
}

// A tap reaches the panel only when no card or control inside took it.
void TasksPanel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  // Presses of other buttons are ignored and so pass on to the parent. Accepting the left press is
  // what brings its release to the panel.
  event->setAccepted(pressed_);
}

void TasksPanel::mouseReleaseEvent(QMouseEvent* event) {
  // Press and release must both be the left button, with the release inside the panel, so sliding
  // off before letting go keeps the selection.
  const bool tap =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap && app_) app_->selection().clear();
}

void TasksPanel::setModeFilter(std::optional<QString> id) {
  // The rebuild also hands the new filter back to the chip bar, so filters_ is the one place where
  // it is kept.
  filters_.modeFilterId = std::move(id);
  rebuild();
}

void TasksPanel::setLabelFilter(std::optional<QString> id) {
  filters_.labelFilterId = std::move(id);
  rebuild();
}

void TasksPanel::promote(const SubtaskDrag& drag) {
  if (!app_) return;
  // The drag carries only ids. If either task is gone by the time of the drop, nothing happens.
  const TaskPtr parent = app_->taskById(drag.parentId);
  const TaskPtr subtask = app_->taskById(drag.subtaskId);
  if (parent && subtask) app_->promoteSubtask(parent, subtask, day_);
}

void TasksPanel::setSubtaskHover(bool hover) {
  if (hover == subtaskHover_) return;
  subtaskHover_ = hover;
  update();
}

}  // namespace lumenfold
