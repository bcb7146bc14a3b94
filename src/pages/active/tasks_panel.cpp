#include "pages/active/tasks_panel.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "models/batch_groups.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/app_scope.h"
#include "widgets/batch_stack.h"
#include "widgets/chip_switch_bar.h"

namespace lumenfold {

namespace {
constexpr int kSideMargin = 12;
constexpr int kTopMargin = 8;
}  // namespace

TasksPanel::TasksPanel(DateTime day, QWidget* parent)
    : QWidget(parent), day_(day), scroll_(new QScrollArea(this)), column_(new QWidget) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto filterSetter = [this](std::optional<QString> TagFilterState::*filter) {
    return [this, filter](std::optional<QString> id) {
      filters_.*filter = std::move(id);
      rebuild();
    };
  };
  bar_ = new ChipSwitchBar(filterSetter(&TagFilterState::modeFilterId),
                           filterSetter(&TagFilterState::labelFilterId), std::nullopt,
                           /*compact=*/false, this);
  outer->addWidget(bar_);
  scroll_->setObjectName(QStringLiteral("agendaTasks"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column_->setAutoFillBackground(false);
  layout_ = new QVBoxLayout(column_);
  layout_->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kTopMargin);
  layout_->setSpacing(0);
  layout_->addStretch(1);
  scroll_->setWidget(column_);
  outer->addWidget(scroll_, 1);
}

bool TasksPanel::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void TasksPanel::attachScopes(bool required) {
  AppState* app = required ? &AppScope::of(this) : AppScope::maybeOf(this);
  if (!app || app == app_) return;
  if (app_)
    for (const ChangeBus* bus : {&app_->itemsBus(), &app_->projectsBus(), &app_->tagsBus()})
      disconnect(bus, nullptr, this, nullptr);
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, &TasksPanel::rebuild);
  rebuild();
}

void TasksPanel::setDay(DateTime day) {
  day_ = day;
  rebuild();
}

// A unit's widget lives as long as its unit is listed, so whatever it opened
// still finds it after a rebuild.
void TasksPanel::rebuild() {
  if (!app_) return;
  AppState& app = *app_;
  filters_.pruneTagFilters(app);
  bar_->setDay(day_);
  bar_->setFilters(filters_.modeFilterId, filters_.labelFilterId);
  AppState::TaskList tasks = app.tasksOn(day_);
  std::erase_if(tasks,
                [this](const std::shared_ptr<Task>& task) { return !filters_.passes(*task); });
  const std::vector<BatchRenderUnit> units = batchRenderUnits(tasks);
  QHash<QString, QWidget*> old = std::exchange(units_, {});
  for (int i = 0; i < int(units.size()); ++i) {
    const BatchRenderUnit& unit = units[size_t(i)];
    const QString key = batchUnitKey(unit);
    QWidget* kept = old.take(key);
    if (kept) layout_->removeWidget(kept);
    QWidget* widget = batchUnitWidget(unit, tasks, {}, kept);
    if (kept && widget != kept) delete kept;
    // Moves the unit to its place; the stretch stays last.
    layout_->insertWidget(i, widget);
    units_.insert(key, widget);
  }
  for (QWidget* gone : std::as_const(old)) delete gone;
}

}  // namespace lumenfold
