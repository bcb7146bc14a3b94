/*
 * Lays out a planning board and keeps its widgets in step with the app state. A change on either
 * bus leads the board to recompute its lanes; relayout then turns size, days, lanes and the opened
 * id into boxes and places columns, bin and bands, reusing widgets by day or chapter id. A tap on
 * a band toggles the opened id and runs relayout again. The opened bin listens to the same buses
 * itself and feeds its tasks to a scrolling grid, which builds cards only near the view. Drops on
 * bands and bin share one set of callbacks that end in undoable commands.
 */
#include "widgets/chapters/chapter_bins.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "widgets/chapters/chapter_strip.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/day_task_bins.h"

namespace lumenfold {

namespace {

constexpr double kBandRadius = 5;
constexpr double kChevronGap = 3;
constexpr int kChevron = 14;
// Opacity of the primary colour that fills the bin while a drop hovers over it.
constexpr double kAcceptedTint = 0.08;
constexpr double kRestBorder = 0.4;
constexpr int kNameLines = 3;
// Stands in for a row's height until at least one row has been measured; after that the mean of
// the measured rows is used.
constexpr int kFirstRowEstimate = 64;
constexpr int kScrollStep = 24;
// How far beyond the view rows keep their widgets, in view heights.
constexpr double kOverscan = 0.5;
// Upper limit on hidden cards kept for reuse, so a long scroll doesn't pile up widgets.
constexpr int kSpareUnits = 8;

// What a band and a bin do with a dropped task or subtask. The chapter is
// looked up again at the drop: it may have gone while the drag ran.
TaskAndSubtaskDropTarget::Fields chapterDrops(AppState& app, QString chapterId,
                                              std::function<void(bool)> onHover) {
  // The callbacks copy the id but hold the app state by reference, so the state must outlive the
  // widget that owns the drop target.
  return {.willAcceptTask =
              [&app, chapterId](const std::shared_ptr<Task>& task) {
                const std::shared_ptr<Chapter> chapter = app.chapterById(chapterId);
                return chapter && acceptsIntoChapter(*task, *chapter);
              },
          .onAcceptTask =
              [&app, chapterId](const std::shared_ptr<Task>& task) {
                // What moves is the set dragSet returns for the dropped task, not necessarily that
                // task alone.
                if (const std::shared_ptr<Chapter> chapter = app.chapterById(chapterId))
                  moveTasksToChapter(app, dragSet(app, task), chapter);
              },
          .onAcceptSubtask =
              [&app, chapterId](const SubtaskDrag& drag) {
                if (const std::shared_ptr<Chapter> chapter = app.chapterById(chapterId))
                  promoteSubtaskToChapter(app, drag, chapter);
              },
          .onHover = [onHover = std::move(onHover)](const auto&, bool active) { onHover(active); }};
}

// Whole pixels from rounded edges, so neighbours keep meeting.
QRect snapped(const QRectF& box) {
  // Boxes 100.4 wide starting at 100.4 and 200.8 become 100 to 201 and 201 onwards. Rounding the
  // width by itself would give 100 and leave a gap of one pixel.
  const int left = int(std::lround(box.left()));
  const int top = int(std::lround(box.top()));
  return QRect(left, top, int(std::lround(box.right())) - left,
               int(std::lround(box.bottom())) - top);
}

// Hidden at once, gone once the event that got here is over: a drop may be
// running inside it.
void dropLater(QWidget* widget) {
  widget->hide();
  widget->deleteLater();
}

}  // namespace

ChapterBoardLayout chapterBoardLayout(QSizeF size, const QList<DateTime>& days,
                                      const std::vector<ChapterLane>& lanes,
                                      const std::optional<QString>& openedChapterId) {
  const double W = size.width();
  const double H = size.height();
  ChapterBoardLayout layout;
  const auto n = double(days.size());
  // Too low for one day column, or less than a pixel per day beside the gutter: shown stays false
  // and no boxes are made, so callers must check it before indexing dayColumns.
  if (days.isEmpty() || H < kBoardMinDayHeight || W - kBoardGutter < n) return layout;
  layout.shown = true;
  const double colW = (W - kBoardGutter) / n;
  // Both first and last are included. With W 748 and seven days a column is 100 wide, so columns 2
  // to 4 give a box starting at 248 and 300 wide.
  const auto columnBox = [&](const ChapterColumns& cols, double top, double height) {
    return QRectF(kBoardGutter + cols.first * colW, top, (cols.last - cols.first + 1) * colW,
                  height);
  };

  int laneCount = 0;
  // Lanes count from 0 and several chapters can share one, so the count is the highest lane plus
  // one, not the size of the list.
  for (const ChapterLane& l : lanes) laneCount = std::max(laneCount, l.lane + 1);
  const double dayBinsH = H - laneCount * kBoardLaneHeight;
  // Bands appear only if the days keep their minimum height above them: two lanes need a board of
  // at least 116.
  const bool bands = laneCount > 0 && dayBinsH >= kBoardMinDayHeight;
  // Without room for the bands the day columns take the whole height.
  QList<double> dayHeights(days.size(), bands ? dayBinsH : H);

  const ChapterLane* opened = nullptr;
  if (bands && openedChapterId) {
    const auto it = std::find_if(lanes.begin(), lanes.end(),
                                 [&](const ChapterLane& l) { return l.chapter->id == *openedChapterId; });
    // Points into `lanes`, which must stay unchanged until the function returns; the band loop
    // compares this address to find the opened band.
    if (it != lanes.end()) opened = &*it;
  }
  const int openedLane = opened ? opened->lane : -1;

  double binTop = 0;
  if (opened) {
    // Lanes below the opened one stay at the board's bottom, so the bin ends on top of them. With
    // H 300 and lane 1 opened it ends at 278.
    const double binBottom = H - std::max(openedLane, 0) * kBoardLaneHeight;
    // Leaves room for the opened band itself and a bin of minimum height beneath it.
    const double maxTop = binBottom - kBoardLaneHeight - kBoardMinBinHeight;
    // Lanes above the opened one are stacked over the bin, and the days must keep their minimum
    // height above the topmost of them. With three lanes and lane 0 opened this is 72 + 2 * 22 =
    // 116.
    const double minTop = kBoardMinDayHeight + (laneCount - openedLane - 1) * kBoardLaneHeight;
    // Also guards std::clamp, whose bounds must not cross. One lane on a board 150 high gives 72
    // for both and just fits; at 149 the bin is left out.
    if (maxTop >= minTop) {
      binTop = std::clamp(H / 2, minTop, maxTop);
      const ChapterColumns cols = chapterBinCols(*opened->chapter, days);
      layout.bin = ChapterBoardLayout::Bin{
          opened->chapter,
          columnBox(cols, binTop + kBoardLaneHeight, binBottom - binTop - kBoardLaneHeight),
          cols.last - cols.first + 1};
      // Only the days the bin spans are shortened; the others still reach down to the resting
      // bands.
      for (int i = cols.first; i <= cols.last; ++i)
        dayHeights[i] = std::min(dayHeights[i], binTop);
    }
  }

  if (bands) {
    for (const ChapterLane& l : lanes) {
      const ChapterColumns cols = chapterBinCols(*l.chapter, days);
      ChapterBoardLayout::Band band{l.chapter, l.lane, {}, false, false, cols.startsBefore,
                                    cols.endsAfter};
      // Without a bin nothing is raised, even if a chapter is opened. Otherwise the opened band
      // sits at binTop and each higher lane 22 further up.
      band.raised = layout.bin && l.lane >= openedLane;
      band.open = layout.bin && &l == opened;
      const double top = band.raised ? binTop - (l.lane - openedLane) * kBoardLaneHeight
                                     : H - (l.lane + 1) * kBoardLaneHeight;
      // The side insets, and a band one pixel lower than its lane, leave thin gaps between
      // neighbouring bands.
      band.box = columnBox(cols, top, kBoardBandHeight).adjusted(1, 0, -1, 0);
      // The day columns under a band raised above the bin end where it begins.
      if (band.raised && l.lane > openedLane)
        for (int i = cols.first; i <= cols.last; ++i) dayHeights[i] = std::min(dayHeights[i], top);
      layout.bands.push_back(std::move(band));
    }
  }

  // Heights are read only now, after the bin and every raised band have had their chance to
  // shorten them.
  for (qsizetype i = 0; i < days.size(); ++i)
    layout.dayColumns.append(QRectF(kBoardGutter + double(i) * colW, 0, colW, dayHeights[i]));
  return layout;
}

bool acceptsIntoChapter(const Task& task, const Chapter& chapter) {
  // A task of this chapter that still has a day is accepted, because the drop takes it off that
  // day.
  return !(task.chapterId == chapter.id && !task.assignedDate);
}

void moveTasksToChapter(AppState& state, const std::vector<std::shared_ptr<Task>>& tasks,
                        const std::shared_ptr<Chapter>& chapter) {
  runCommand(state, cmd::moveTasksToChapter, {.tasks = tasks, .chapter = chapter});
}

void promoteSubtaskToChapter(AppState& state, const SubtaskDrag& drag,
                             const std::shared_ptr<Chapter>& chapter) {
  const std::shared_ptr<Task> parent = state.taskById(drag.parentId);
  const std::shared_ptr<Task> subtask = state.taskById(drag.subtaskId);
  // The drag holds ids, and either task may be gone by the time it is dropped.
  if (!parent || !subtask) return;
  // The order of the tasks carries meaning here: the parent comes first, then the subtask.
  runCommand(state, cmd::promoteSubtaskToChapter, {.tasks = {parent, subtask}, .chapter = chapter});
}

// --- ChapterBand

ChapterBand::ChapterBand(AppState& app, Fields fields, QWidget* parent)
    : ThemedView(parent), app_(app), fields_(std::move(fields)) {
  setObjectName(QStringLiteral("chapterBand-") + fields_.chapter->id);
  setCursor(Qt::PointingHandCursor);
  // The target is a child of the band and so goes with it. Its hover callback repaints only when
  // the state really flips, not on each repeated report.
  new TaskAndSubtaskDropTarget(this, chapterDrops(app_, fields_.chapter->id, [this](bool active) {
                                 if (active == dropHovering_) return;
                                 dropHovering_ = active;
                                 update();
                               }));
}

void ChapterBand::setFields(Fields fields) {
  // onTap is left out because std::function objects can't be compared; it is stored all the same.
  // A chapter renamed in place compares equal here too, which is why refresh repaints every band
  // itself.
  const bool same = fields.chapter == fields_.chapter && fields.isOpen == fields_.isOpen &&
                    fields.startsBefore == fields_.startsBefore &&
                    fields.endsAfter == fields_.endsAfter;
  fields_ = std::move(fields);
  if (!same) update();
}

void ChapterBand::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  const Chapter& chapter = *fields_.chapter;
  const BandColors colors = chapterBandColors(app_, t, chapter);
  // A side on which the chapter runs past the shown days gets square corners, as if the band were
  // cut off there.
  const auto round = [](bool square) { return square ? 0.0 : kBandRadius; };
  // An open band joins its bin below.
  const CornerRadii corners{round(fields_.startsBefore), round(fields_.endsAfter),
                            round(fields_.endsAfter || fields_.isOpen),
                            round(fields_.startsBefore || fields_.isOpen)};
  const QRectF box(rect());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(roundedRect(box, corners), colors.background);

  // x walks from left to right past the chevron and the path stripe; the name gets the width that
  // is left, less a margin on the right.
  double x = kChevronGap;
  glyphIcon(fields_.isOpen ? Glyph::expandMore : Glyph::chevronRight, colors.foreground, kChevron)
      .paint(&p, QRect(int(x), (height() - kChevron) / 2, kChevron, kChevron));
  x += kChevron;
  const PathStripe stripe = pathStripe(app_, chapter.pathIds);
  stripe.paint(p, QPointF(x, 0), height());
  x += stripe.width() + tokens::kSpaceXs;
  paintChapterBandName(p, t, QRectF(x, 0, width() - tokens::kSpaceXs - x, height()), chapter.name,
                       colors.foreground);
  if (dropHovering_) paintChapterBandFrame(p, t, box, corners);
}

// Accepting the press makes Qt send the matching release to this band; an ignored press would pass
// on to the parent.
void ChapterBand::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ChapterBand::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Letting go outside the band cancels the tap, and other buttons do nothing.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The tap lays the board out again, this band's fields included.
  if (const std::function<void()> tap = fields_.onTap) tap();
}

// --- ChapterTaskGrid

ChapterTaskGrid::ChapterTaskGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("chapterTaskGrid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the bin's own background, including its drop tint, show between the cards.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kScrollStep);
}

void ChapterTaskGrid::setTasks(std::vector<TaskPtr> tasks) {
  tasks_ = std::move(tasks);
  // A separate constant copy is shared with the cards, so cards still holding the old list aren't
  // affected when tasks_ is replaced.
  ordered_ = std::make_shared<const std::vector<TaskPtr>>(tasks_);
  regroup();
}

void ChapterTaskGrid::setColumns(int columns) {
  // placeBin calls this on every layout of the board, so an unchanged count must not regroup and
  // measure everything again.
  if (columns == columns_) return;
  columns_ = columns;
  regroup();
}

void ChapterTaskGrid::regroup() {
  rows_ = chapterGridRows(batchRenderUnits(tasks_), columns_);
  // Row numbers now stand for other units, so heights measured under the old grouping no longer
  // apply.
  heights_.reset(rows_.size());
  // Every unit shown from here on is handed the new tasks.
  handed_.clear();
  relayout();
}

int ChapterTaskGrid::estimatedRowHeight() const {
  const int count = heights_.knownCount();
  // Measured rows of 60, 72 and 84 make the estimate 72.
  return count > 0 ? int(heights_.knownSum() / count) : kFirstRowEstimate;
}

int ChapterTaskGrid::contentHeight() const {
  // Rows not yet measured count at the estimate, so the height shifts a little as scrolling
  // measures more of them.
  return 2 * tokens::kSpaceXs + int(heights_.total(estimatedRowHeight()));
}

void ChapterTaskGrid::syncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int view = viewport()->height();
  bar->setPageStep(view);
  // Heard by the scroll area, which shows the bar only while it is needed.
  bar->setRange(0, std::max(0, contentHeight() - view));
}

void ChapterTaskGrid::relayout() {
  // Setting the scroll range can resize the viewport or move the value, and both handlers call
  // back here. The flag turns those nested calls away while rows are being placed.
  if (laying_) return;
  laying_ = true;
  // The scroll bar coming or going changes the width the rows were
  // measured at; a second pass measures them again.
  for (int pass = 0; pass < 2; ++pass) {
    layRows();
    // Stops when the width used for measuring still holds. The limit of two passes keeps a scroll
    // bar that comes and goes from looping forever.
    if (std::max(0, viewport()->width() - 2 * tokens::kSpaceXs) == measuredWidth_) break;
  }
  laying_ = false;
}

void ChapterTaskGrid::layRows() {
  const int inner = std::max(0, viewport()->width() - 2 * tokens::kSpaceXs);
  // Card heights depend on their width, so a new width makes all earlier measurements useless.
  if (inner != measuredWidth_) {
    measuredWidth_ = inner;
    heights_.reset(rows_.size());
  }
  // Runs before the value is read, so that a shorter content has already pulled the scroll
  // position back into range.
  syncScrollBar();
  const int top = verticalScrollBar()->value();
  const int view = viewport()->height();
  // With a view of 400 scrolled to 1000, rows between 800 and 1600 get widgets.
  const int from = top - int(view * kOverscan);
  const int to = top + view + int(view * kOverscan);
  const double cell = columns_ > 0 ? double(inner) / columns_ : 0;
  const BatchUnitOptions options{.maxNameLines = kNameLines, .forceCollapsed = true};

  const int estimate = estimatedRowHeight();
  // Cards still needed are taken out of this map during the walk; whatever is left at the end has
  // gone out of reach.
  QHash<QString, QWidget*> previous = std::exchange(live_, {});
  // The walk starts at the first row that reaches into the band.
  size_t r = heights_.rowAt(from - tokens::kSpaceXs - 1, estimate);
  int y = tokens::kSpaceXs + int(heights_.offsetOf(r, estimate));
  for (; r < rows_.size(); ++r) {
    // A negative height marks a row that hasn't been measured; the estimate stands in for it.
    int h = heights_.height(r) >= 0 ? heights_.height(r) : estimate;
    if (y > to) break;
    // Rows inside the band are measured afresh on each pass, and the rows after them start at the
    // real height rather than the estimate.
    if (y + h >= from) {
      h = 0;
      for (size_t c = 0; c < rows_[r].size(); ++c) {
        const std::optional<BatchRenderUnit>& unit = rows_[r][c];
        if (!unit) continue;
        const QString key = batchUnitKey(*unit);
        // A unit's widget is looked for among those just shown, then among the spares, so
        // scrolling back soon brings back the same card.
        QWidget* kept = previous.take(key);
        if (!kept) kept = spare_.take(key);
        QWidget* widget = kept;
        if (!kept || !handed_.contains(kept)) {
          // The old widget is offered for reuse, but a different one may come back; the old one is
          // then dropped. It was not in handed_, so nothing has to be removed there.
          widget = batchUnitWidget(*unit, ordered_, options, kept);
          if (kept && widget != kept) dropLater(kept);
          handed_.insert(widget);
        }
        if (widget->parentWidget() != viewport()) widget->setParent(viewport());
        // Both edges are rounded rather than the width. An inner width of 100 over three columns
        // has edges at 0, 33, 67 and 100, so the cells meet and fill it exactly.
        const int left = tokens::kSpaceXs + int(std::lround(double(c) * cell));
        const int width = tokens::kSpaceXs + int(std::lround(double(c + 1) * cell)) - left;
        // Style settings must be applied before the size is asked for, or the height could be
        // measured without them.
        widget->ensurePolished();
        const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                       : widget->sizeHint().height();
        // The cells of a row align at the top.
        widget->setGeometry(left, y - top, width, height);
        widget->show();
        live_.insert(key, widget);
        h = std::max(h, height);
      }
      // The tallest cell sets the height of the row.
      heights_.set(r, h);
    }
    y += h;
  }
  // These have scrolled away or their units are gone. They are hidden and kept as spares.
  for (auto it = previous.begin(); it != previous.end(); ++it) {
    it.value()->hide();
    spare_.insert(it.key(), it.value());
  }
  while (spare_.size() > kSpareUnits) {
    auto it = spare_.begin();
    // The pointer must leave handed_ before the widget dies: a new widget could get the same
    // address and would then wrongly pass as already handed the tasks.
    handed_.remove(it.value());
    dropLater(it.value());
    spare_.erase(it);
  }
  // The rows measured in this walk may have changed the total height, so the range is set again.
  syncScrollBar();
}

void ChapterTaskGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// Cards are placed from the scroll value itself, so the deltas aren't needed. Calls caused by
// syncScrollBar during a layout end at the laying_ flag.
void ChapterTaskGrid::scrollContentsBy(int, int) { relayout(); }

// --- ChapterBin

ChapterBin::ChapterBin(AppState& app, std::shared_ptr<Chapter> chapter, int columns,
                       QWidget* parent)
    : ThemedView(parent), app_(app), chapter_(std::move(chapter)) {
  setObjectName(QStringLiteral("chapterBin-") + chapter_->id);
  auto* column = new QVBoxLayout(this);
  // The top border is painted in the margin.
  column->setContentsMargins(0, 1, 0, 0);
  column->setSpacing(0);

  // One set of callbacks serves both the add zone and the bin. The zone isn't given onHover, so
  // only the target on the bin itself drives dropHovering_.
  const TaskAndSubtaskDropTarget::Fields drops =
      chapterDrops(app_, chapter_->id, [this](bool active) {
        if (active == dropHovering_) return;
        dropHovering_ = active;
        update();
      });
  const auto newTask = [this] { openNewTaskDialog(this, {.chapterId = chapter_->id}); };
  addZone_ = new AddDropZone({.height = kAddZoneHeight,
                              .insets = QMargins(4, 4, 4, 2),
                              .onTap = newTask,
                              .label = std::nullopt,
                              .iconSize = kAddZoneIcon,
                              .willAcceptTask = drops.willAcceptTask,
                              .onAcceptTask = drops.onAcceptTask,
                              .onAcceptSubtask = drops.onAcceptSubtask});
  addZone_->setObjectName(QStringLiteral("chapterBinAddZone"));
  column->addWidget(addZone_);
  grid_ = new ChapterTaskGrid;
  grid_->setColumns(columns);
  column->addWidget(grid_, 1);
  // The hint and the grid have the same stretch and take turns: rebuild shows exactly one of them.
  emptyHint_ = binEmptyHint(this);
  column->addWidget(emptyHint_, 1);
  emptyHint_->hide();
  new TaskAndSubtaskDropTarget(this, drops);

  // No tasks are loaded here. stale_ starts out true, so the first show event fills the bin.
  for (const ChangeBus* bus : {&app_.itemsBus(), &app_.projectsBus()})
    connect(bus, &ChangeBus::changed, this, &ChapterBin::scheduleRebuild);
}

void ChapterBin::scheduleRebuild() {
  stale_ = true;
  // A hidden bin only remembers that it is out of date, and showEvent catches up.
  if (isVisible()) rebuildLater_.request();
}

void ChapterBin::showEvent(QShowEvent* event) {
  ThemedView::showEvent(event);
  if (stale_) rebuild();
}

void ChapterBin::rebuild() {
  stale_ = false;
  // Looked up by id because the chapter may have been removed since the bin was made; it then
  // shows as empty.
  const std::shared_ptr<Chapter> chapter = app_.chapterById(chapter_->id);
  std::vector<std::shared_ptr<Task>> tasks;
  if (chapter) tasks = app_.tasksForChapter(*chapter);
  const bool empty = tasks.empty();
  grid_->setVisible(!empty);
  emptyHint_->setVisible(empty);
  grid_->setTasks(std::move(tasks));
}

void ChapterBin::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  const QColor primary = t.color(t.colors.primary);
  QPainter p(this);
  p.fillRect(rect(), dropHovering_ ? withAlpha(primary, kAcceptedTint)
                                   : t.color(t.colors.surfaceContainerLow));
  // Fills the one pixel that the layout's top margin keeps free.
  p.fillRect(QRect(0, 0, width(), 1),
             dropHovering_ ? primary : withAlpha(t.color(t.colors.outline), kRestBorder));
}

// --- DayAndChapterBins

DayAndChapterBins::DayAndChapterBins(QList<DateTime> days, QWidget* parent)
    : QWidget(parent), days_(std::move(days)) {
  setObjectName(QStringLiteral("dayAndChapterBins"));
}

DayAndChapterBins::~DayAndChapterBins() = default;

bool DayAndChapterBins::event(QEvent* event) {
  // The lookup may find nothing while the parents are still being put together. Polish comes
  // before the first show and asks again, this time with the state required.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void DayAndChapterBins::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  // Finding the same state again returns here, which keeps the buses from being connected twice.
  if (!app || app == app_) return;
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus()})
    connect(bus, &ChangeBus::changed, this, &DayAndChapterBins::scheduleRefresh);
  refresh();
}

// The opened id survives a change of days. If the chapter has no lane in the new days its bin is
// only hidden, and it returns with the chapter.
void DayAndChapterBins::setDays(QList<DateTime> days) {
  if (days == days_) return;
  days_ = std::move(days);
  refresh();
}

void DayAndChapterBins::toggleChapter(const QString& chapterId) {
  if (openedChapterId_ == chapterId)
    openedChapterId_.reset();
  else
    openedChapterId_ = chapterId;
  // Lanes don't depend on which chapter is open, so placing the children again is enough.
  relayout();
}

QList<DayTaskColumn*> DayAndChapterBins::columns() const {
  QList<DayTaskColumn*> shown;
  for (DayTaskColumn* column : columns_)
    if (!column->isHidden()) shown << column;
  return shown;
}

std::vector<ChapterBand*> DayAndChapterBins::bands() const {
  std::vector<ChapterBand*> shown;
  // Goes through the layout because bands_ is a hash without order and also holds hidden bands.
  for (const ChapterBoardLayout::Band& band : layout_.bands)
    if (ChapterBand* widget = bands_.value(band.chapter->id)) shown.push_back(widget);
  return shown;
}

ChapterBin* DayAndChapterBins::bin() const {
  return bin_ && !bin_->isHidden() ? bin_ : nullptr;
}

void DayAndChapterBins::scheduleRefresh() { refreshLater_.request(); }

void DayAndChapterBins::refresh() {
  lanes_.clear();
  // first() and last() need a non-empty list. Without days or a state the lanes stay empty, and
  // relayout removes the bands.
  if (app_ && !days_.isEmpty()) {
    const auto chapters = app_->chaptersIntersecting(days_.first(), days_.last());
    if (!chapters.empty()) lanes_ = chapterBandLanes(chapters, days_.first());
  }
  relayout();
  // Names and colours may have changed under bands that stay.
  for (ChapterBand* band : std::as_const(bands_)) band->update();
}

void DayAndChapterBins::relayout() {
  layout_ = chapterBoardLayout(size(), days_, lanes_, openedChapterId_);
  bool restack = placeColumns();
  // The call stands left of || on purpose: the other way round, an earlier true would skip it and
  // leave the bin unplaced.
  restack = placeBin() || restack;
  restack = placeBands() || restack;
  // Later children lie on top: the bin over the day bins, each band over
  // those of the lanes before it.
  if (restack) {
    if (bin_) bin_->raise();
    for (ChapterBand* band : bands()) band->raise();
  }
}

bool DayAndChapterBins::placeColumns() {
  bool made = false;
  // The day bins exist from the first time there is room; a shifted week
  // keeps those of the days it still shows.
  QList<DateTime> columnDays;
  for (DayTaskColumn* column : std::as_const(columns_)) columnDays << column->day();
  // Columns are rebuilt only when the days differ, which also keeps columns_ as long as
  // layout_.dayColumns for the indexing below. A week moved on by one day reuses six columns and
  // makes one.
  if ((layout_.shown || !columns_.isEmpty()) && columnDays != days_) {
    QHash<QString, DayTaskColumn*> kept;
    for (DayTaskColumn* column : std::as_const(columns_)) kept.insert(dayKey(column->day()), column);
    QList<DayTaskColumn*> columns;
    for (const DateTime& day : std::as_const(days_)) {
      DayTaskColumn* column = kept.take(dayKey(day));
      if (!column) {
        column = new DayTaskColumn(day, this);
        made = true;
      }
      columns << column;
    }
    // What is still in the hash belongs to days no longer shown.
    for (DayTaskColumn* gone : std::as_const(kept)) dropLater(gone);
    columns_ = std::move(columns);
  }
  for (qsizetype i = 0; i < columns_.size(); ++i) {
    if (!layout_.shown) {
      columns_[i]->hide();
      continue;
    }
    columns_[i]->setGeometry(snapped(layout_.dayColumns[i]));
    columns_[i]->show();
  }
  return made;
}

bool DayAndChapterBins::placeBin() {
  bool made = false;
  // The bin stays, hidden, while its chapter is opened but has no room.
  if (bin_ && (!openedChapterId_ || bin_->chapter()->id != *openedChapterId_)) {
    // Closing the chapter or opening another one ends this bin; a new one is made for the other
    // chapter below.
    dropLater(bin_);
    bin_ = nullptr;
  }
  if (layout_.bin && app_) {
    if (!bin_) {
      bin_ = new ChapterBin(*app_, layout_.bin->chapter, layout_.bin->columns, this);
      made = true;
    }
    bin_->setColumns(layout_.bin->columns);
    bin_->setGeometry(snapped(layout_.bin->box));
    bin_->show();
  } else if (bin_) {
    bin_->hide();
  }
  return made;
}

bool DayAndChapterBins::placeBands() {
  bool made = false;
  // Starts from an empty map; bands reused in the loop are taken out of `previous`, so the rest
  // have no place in this layout.
  QHash<QString, ChapterBand*> previous = std::exchange(bands_, {});
  QStringList order;
  for (const ChapterBoardLayout::Band& band : layout_.bands) {
    if (!app_) break;
    const QString id = band.chapter->id;
    ChapterBand::Fields fields{.chapter = band.chapter,
                               .isOpen = band.open,
                               .startsBefore = band.startsBefore,
                               .endsAfter = band.endsAfter,
                               .onTap = [this, id] { toggleChapter(id); }};
    ChapterBand* widget = previous.take(id);
    if (widget) {
      widget->setFields(std::move(fields));
    } else {
      widget = new ChapterBand(*app_, std::move(fields), this);
      made = true;
    }
    widget->setGeometry(snapped(band.box));
    widget->show();
    bands_.insert(id, widget);
    order << id;
  }
  // A band with no room now stays, hidden, while its chapter is shown.
  for (auto it = previous.begin(); it != previous.end(); ++it) {
    const bool laned = std::any_of(lanes_.begin(), lanes_.end(), [&](const ChapterLane& lane) {
      return lane.chapter->id == it.key();
    });
    // Bands drop out of the layout when the board gets too low; keeping them spares making them
    // again when it grows.
    if (laned) {
      it.value()->hide();
      bands_.insert(it.key(), it.value());
    } else {
      dropLater(it.value());
    }
  }
  // Reused bands can change their order without a new one being made, and the stacking must follow
  // that too.
  const bool reordered = order != bandOrder_;
  bandOrder_ = std::move(order);
  return made || reordered;
}

void DayAndChapterBins::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // lanes_ is reused as it stands, so a resize costs no chapter lookup.
  relayout();
}

}  // namespace lumenfold
