/*
 * Shows tasks on one page, either as the backlog or as a dated list of all tasks, with a capture
 * field and tag filters above. The constructor builds the widgets, but nothing is listed until
 * attachScopes() has found the app and the theme. From then on the toggle and the filter setters
 * call rebuild() directly, while changes on the app's buses reach it through rebuildLater_.
 * rebuild() fills the list that allTasks_ picks, empties the other and puts a note in place of an
 * empty one.
 */
#include "pages/mobile/mobile_tasks_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "models/batch_groups.h"
#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/date_time.h"
#include "util/format.h"
#include "widgets/chapters/chapter_separator.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/kit/theme.h"
#include "widgets/sharing/shared_task_views.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/chip_switch_bar.h"

namespace lumenfold {

namespace {

using TaskPtr = std::shared_ptr<Task>;
using RowFactory = std::function<QWidget*()>;

constexpr int kTonalButton = 40;

CalendarDay today() { return CalendarDay::of(Clock::now().toLocal()); }

// One section of All tasks: upcoming before past, then by date (past ones
// latest first), then a day before the chapters of its date, chapters in
// their order.
struct Section {
  bool past;
  CalendarDay date;
  // 0 for a day and 1 or more for a chapter, so a day's own tasks stand above the chapters filed
  // under the same date.
  int tieRank;
  // Factories rather than widgets, so that sections can be sorted first and their rows then made
  // in the final order.
  std::vector<RowFactory> rows;
};

// With 10 May as today, the order is 10 May, 12 May, then 9 May, 3 May. Only the date order turns
// round for past sections; tieRank rises in both halves.
bool sectionBefore(const Section& a, const Section& b) {
  if (a.past != b.past) return !a.past;
  if (a.date != b.date) return a.past ? a.date > b.date : a.date < b.date;
  return a.tieRank < b.tieRank;
}

// The heading of a day's section.
class DayHeading : public QLabel {
 public:
  DayHeading(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("dayHeading"));
    setContentsMargins(4, 12, 4, 4);
  }

 protected:
  bool event(QEvent* e) override {
    // The heading is made without a parent, so the theme is read at polish, when the label sits in
    // the page and a scope above it can be found.
    if (e->type() == QEvent::Polish) {
      const Theme& t = ThemeScope::of(this);
      setFont(t.font(t.text.titleSmall));
      QPalette ink = palette();
      ink.setColor(QPalette::WindowText, t.colors.onSurfaceVariant
                                             ? t.color(t.colors.onSurfaceVariant)
                                             : t.color(t.colors.onSurface));
      setPalette(ink);
    }
    return QLabel::event(e);
  }
};

void addUnitRows(std::vector<RowFactory>& rows, const std::vector<TaskPtr>& tasks) {
  // The factories share one copy of the list, since they run after the caller's vector may be
  // gone.
  auto shared = std::make_shared<const std::vector<TaskPtr>>(tasks);
  for (const BatchRenderUnit& unit : batchRenderUnits(tasks)) {
    rows.push_back([unit, shared] {
      return batchUnitWidget(unit, shared, BatchUnitOptions{.withCheckbox = true});
    });
  }
}

}  // namespace

// The parameter `today` hides the function of that name, so the label goes by the day the caller
// passes and not by a fresh look at the clock.
QString mobileDayLabel(CalendarDay day, CalendarDay today) {
  if (day == today) return QStringLiteral("Today");
  if (day == today.addDays(1)) return QStringLiteral("Tomorrow");
  if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
  return fmtFullDate(day.toLocalMidnight());
}

MobileTasksPage::MobileTasksPage(QWidget* parent)
    : QWidget(parent), capture_(new QLineEdit), detailed_(new QToolButton) {
  setObjectName(QStringLiteral("mobileTasksPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* captureRow = new QHBoxLayout;
  captureRow->setContentsMargins(12, 10, 12, 4);
  captureRow->setSpacing(8);
  capture_->setObjectName(QStringLiteral("captureField"));
  capture_->setPlaceholderText(QStringLiteral("Capture a task…"));
  // The icon is empty until restyle() draws it in a theme colour. restyle() takes the field's
  // first action without checking that there is one, so this action has to exist and stay first.
  capture_->addAction(QIcon(), QLineEdit::LeadingPosition);
  captureRow->addWidget(capture_, 1);
  detailed_->setObjectName(QStringLiteral("detailedTask"));
  detailed_->setToolTip(QStringLiteral("Detailed task"));
  detailed_->setAccessibleName(detailed_->toolTip());
  detailed_->setFixedSize(kTonalButton, kTonalButton);
  detailed_->setIconSize(QSize(24, 24));
  detailed_->setCursor(Qt::PointingHandCursor);
  captureRow->addWidget(detailed_);
  column->addLayout(captureRow);
  connect(capture_, &QLineEdit::returnPressed, this, &MobileTasksPage::captureTask);
  connect(detailed_, &QToolButton::clicked, this, [this] { openNewTaskDialog(this, {}); });
  // Picking a task opens that task and captures nothing new. Picking a template creates from it
  // and keeps the focus in the field, ready for the next entry.
  autocomplete_ = new TaskNameAutocomplete(
      capture_, {.onPickTask =
                     [this](std::shared_ptr<Task> task) {
                       capture_->clear();
                       openTaskEditor(this, task);
                     },
                 .onPickTemplate =
                     [this](std::shared_ptr<Template> tmpl) {
                       if (app_) app_->instantiateTemplate(tmpl);
                       capture_->clear();
                       capture_->setFocus(Qt::OtherFocusReason);
                     }});

  auto* toggleRow = new QHBoxLayout;
  toggleRow->setContentsMargins(12, 4, 12, 4);
  toggleRow->setSpacing(0);
  backlogSegment_ = choiceSegment(QStringLiteral("Backlog"), QString(), this);
  allSegment_ = choiceSegment(QStringLiteral("All tasks"), QString(), this);
  toggleRow->addWidget(backlogSegment_);
  toggleRow->addWidget(allSegment_);
  toggleRow->addStretch(1);
  connect(backlogSegment_, &QToolButton::clicked, this, [this] { setAllTasks(false); });
  connect(allSegment_, &QToolButton::clicked, this, [this] { setAllTasks(true); });
  column->addLayout(toggleRow);

  // A chip's choice goes into filters_, and rebuild() hands the filters back to the bar, so a
  // filter dropped by pruning also leaves the chips.
  chips_ = new ChipSwitchBar([this](std::optional<QString> id) { setModeFilter(std::move(id)); },
                             [this](std::optional<QString> id) { setLabelFilter(std::move(id)); },
                             std::nullopt, false, this);
  column->addWidget(chips_);
  column->addWidget(new TaskInviteList(this));

  // Both lists and the empty note share this host's layout; rebuild() leaves just one of the three
  // visible.
  listHost_ = new QWidget(this);
  auto* lists = new QVBoxLayout(listHost_);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->setSpacing(0);
  backlog_ = new LazyTaskList(listHost_);
  backlog_->setUnitOptions(BatchUnitOptions{.withCheckbox = true});
  backlog_->setFrameShape(QFrame::NoFrame);
  lists->addWidget(backlog_);
  all_ = new QScrollArea(listHost_);
  all_->setObjectName(QStringLiteral("allTasksList"));
  all_->setFrameShape(QFrame::NoFrame);
  all_->setWidgetResizable(true);
  all_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  all_->hide();
  lists->addWidget(all_);
  column->addWidget(listHost_, 1);
  showToggle();
}

MobileTasksPage::~MobileTasksPage() = default;

bool MobileTasksPage::event(QEvent* e) {
  // A new parent may not have the scopes above it yet, so that lookup is optional. By the time of
  // polish they are required.
  if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
    attachScopes(e->type() == QEvent::Polish);
  if (e->type() == QEvent::PaletteChange) restyle();
  return QWidget::event(e);
}

void MobileTasksPage::mouseReleaseEvent(QMouseEvent* e) {
  // A tap that nothing below took clears the selection.
  if (app_ && e->button() == Qt::LeftButton) app_->selection().clear();
  QWidget::mouseReleaseEvent(e);
}

void MobileTasksPage::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  // The test against app_ keeps a repeated polish or parent change from connecting the same
  // signals twice.
  if (!app || !themes || app == app_) return;
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, [this] { rebuildLater_.request(); });
  connect(themes, &ThemeScope::changed, this, &MobileTasksPage::restyle);
  restyle();
  rebuild();
}

void MobileTasksPage::restyle() {
  auto* themes = Scope<ThemeScope>::maybeOf(this);
  // A palette change can arrive before the page stands under a theme scope; attachScopes() calls
  // this again once it does.
  if (!themes) return;
  const Theme& t = themes->theme();
  capture_->actions().constFirst()->setIcon(
      glyphIcon(Glyph::plus, t.color(t.colors.onSurfaceVariant), 20));
  detailed_->setIcon(glyphIcon(Glyph::tune, t.color(t.colors.onSecondaryContainer), 24));
  // A radius of half the fixed button size, 20 px of 40, makes the button round. The hover colour
  // has its brightness divided by 1.08.
  detailed_->setStyleSheet(
      QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                     " QToolButton:hover { background: %3; }")
          .arg(t.color(t.colors.secondaryContainer).name(QColor::HexArgb))
          .arg(kTonalButton / 2)
          .arg(t.color(t.colors.secondaryContainer).darker(108).name(QColor::HexArgb)));
  showToggle();
}

void MobileTasksPage::showToggle() {
  showSegments({{backlogSegment_, Glyph::inboxOutlined}, {allSegment_, Glyph::eventNote}},
               allTasks_ ? allSegment_ : backlogSegment_);
}

// Before the app is attached, rebuild() returns at once, but the flag is kept and the first
// rebuild from attachScopes() follows it. The same holds for both filter setters.
void MobileTasksPage::setAllTasks(bool all) {
  allTasks_ = all;
  showToggle();
  rebuild();
}

void MobileTasksPage::setModeFilter(std::optional<QString> id) {
  filters_.modeFilterId = std::move(id);
  rebuild();
}

void MobileTasksPage::setLabelFilter(std::optional<QString> id) {
  filters_.labelFilterId = std::move(id);
  rebuild();
}

void MobileTasksPage::captureTask() {
  const QString name = capture_->text().trimmed();
  // Blank input adds nothing and leaves the field as typed, as does a return pressed before the
  // app is attached.
  if (name.isEmpty() || !app_) return;
  app_->addTask(name);
  capture_->clear();
  capture_->setFocus(Qt::OtherFocusReason);
}

// Works on its own copy, or on a list moved in by the caller, and keeps the order of the tasks
// that pass.
std::vector<TaskPtr> MobileTasksPage::filtered(std::vector<TaskPtr> tasks) const {
  std::erase_if(tasks, [this](const TaskPtr& task) { return !filters_.passes(*task); });
  return tasks;
}

void MobileTasksPage::rebuild() {
  if (!app_) return;
  AppState& state = *app_;
  // Pruning comes before the chips are set and before any task is tested, so that both go by the
  // same filters.
  filters_.pruneTagFilters(state);
  chips_->setFilters(filters_.modeFilterId, filters_.labelFilterId);
  if (note_) {
    retireWidget(note_);
    // emptyNote() hands this pointer out, so it must not outlast the retired widget.
    note_ = nullptr;
  }
  bool empty = false;
  if (allTasks_) {
    backlog_->hide();
    backlog_->setTasks({});
    buildAllTaskRows();
    // Judged by the rows built, not by a task count: the layout's closing stretch holds no widget,
    // so allTaskRows() skips it and a list without sections counts as empty.
    empty = allTaskRows().isEmpty();
    all_->setVisible(!empty);
  } else {
    all_->hide();
    // takeWidget() passes ownership to the caller, so the old rows have to be retired here.
    // allTaskRows() then returns an empty list while the backlog is shown.
    if (QWidget* old = all_->takeWidget()) retireWidget(old);
    std::vector<TaskPtr> tasks = state.backlog();
    // Tasks of an active chapter are left out of the backlog; All tasks shows them in that
    // chapter's section.
    std::erase_if(tasks, [&](const TaskPtr& task) { return state.taskInActiveChapter(*task); });
    tasks = filtered(std::move(tasks));
    empty = tasks.empty();
    backlog_->setTasks(std::move(tasks));
    backlog_->setVisible(!empty);
  }
  if (!empty) return;
  const QString text =
      filters_.anyFilter() ? QStringLiteral("No tasks match this filter.")
      : allTasks_ ? QStringLiteral("Nothing planned yet.\nAssign tasks to days or chapters in the Plan tab.")
                  : QStringLiteral("Backlog is clear.\nType above to capture what's on your mind.");
  note_ = emptyListNote(listHost_, text);
  listHost_->layout()->addWidget(note_);
}

QList<QWidget*> MobileTasksPage::allTaskRows() const {
  QList<QWidget*> rows;
  if (QWidget* content = all_->widget()) {
    for (int i = 0; i < content->layout()->count(); ++i) {
      if (QWidget* row = content->layout()->itemAt(i)->widget()) rows.append(row);
    }
  }
  return rows;
}

// Collects day sections and chapter sections, sorts them together and only then makes the widgets.
// Needs app_ to be set, which rebuild() checks.
void MobileTasksPage::buildAllTaskRows() {
  AppState& state = *app_;
  // Read once, so that every section and label is measured against the same day even if midnight
  // passes during the build.
  const CalendarDay now = today();
  std::vector<Section> sections;

  std::map<CalendarDay, std::vector<TaskPtr>> days;
  for (const TaskPtr& task : filtered(state.assignedTasks())) {
    // The day is taken in local time: 23:30 UTC belongs to the next day in a zone two hours ahead.
    if (task->assignedDate) days[CalendarDay::of(task->assignedDate->toLocal())].push_back(task);
  }
  for (auto& [day, tasks] : days) {
    Section section{day < now, day, 0, {}};
    section.rows.push_back([label = mobileDayLabel(day, now)] { return new DayHeading(label, nullptr); });
    addUnitRows(section.rows, tasks);
    sections.push_back(std::move(section));
  }

  int rank = 0;
  for (const std::shared_ptr<Chapter>& chapter : state.chaptersChronological()) {
    // Counted before empty chapters are skipped, so ranks may have gaps; only their order matters.
    // Starting at 1 keeps 0 for days.
    ++rank;
    std::vector<TaskPtr> tasks = state.tasksForChapter(*chapter);
    // A task with its own date is already listed under that day and would otherwise appear twice.
    std::erase_if(tasks, [](const TaskPtr& task) { return task->assignedDate.has_value(); });
    tasks = filtered(std::move(tasks));
    if (tasks.empty()) continue;
    const CalendarDay start = CalendarDay::of(chapter->startDate.toLocal());
    const CalendarDay end = CalendarDay::of(chapter->endDate.toLocal());
    // A running chapter is filed under today, others under their start. On 10 May, one from 3 to
    // 20 May goes under 10 May, one from 3 to 8 May under 3 May among the past, and one starting
    // on 15 May under 15 May. Both ends count, so a chapter ending today is still running.
    const CalendarDay date = start <= now && end >= now ? now : start;
    Section section{date < now, date, rank, {}};
    section.rows.push_back([chapter] { return new ChapterSeparator(chapter); });
    for (auto& [goal, groupTasks] : chapterGoalGroups(state, *chapter, tasks)) {
      // A group without a goal gets no header. The goal is copied into the factory, which runs
      // after this loop's groups are gone.
      if (goal) section.rows.push_back([goal = goal] { return new GoalSectionHeader(goal); });
      addUnitRows(section.rows, groupTasks);
    }
    sections.push_back(std::move(section));
  }
  std::stable_sort(sections.begin(), sections.end(), sectionBefore);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("allTasksRows"));
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(12, 4, 12, 12);
  rows->setSpacing(0);
  for (const Section& section : sections) {
    // The widgets are made without a parent; the layout gives them to `content`.
    for (const RowFactory& make : section.rows) rows->addWidget(make());
  }
  // The scroll area stretches `content` to fill the viewport, and this takes up the spare height
  // so that a few rows stay at the top.
  rows->addStretch(1);
  // setWidget() would delete the previous content on the spot; taking it out first leaves its
  // disposal to retireWidget().
  if (QWidget* old = all_->takeWidget()) retireWidget(old);
  all_->setWidget(content);
}

}  // namespace lumenfold
