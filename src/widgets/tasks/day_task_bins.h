#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class AddDropZone;
class AppState;
class DropToDeleteEventHint;
class LazyTaskList;
class Task;

// Whether a task dropped on a day's bin changes anything: one already
// planned for that day and filed under no chapter stays as it is.
bool acceptsIntoDay(const Task& task, DateTime day);
// Plans the tasks, their whole batches and the prerequisites they pull
// along for the day, out of their chapters, in one undo step "Assign".
void assignToDay(AppState& state, const std::vector<std::shared_ptr<Task>>& tasks, DateTime day);

// One day's bin: the tasks planned for it, an add zone, and a target for
// tasks, subtasks and events dropped on it.
class DayTaskColumn : public ThemedView {
  Q_OBJECT

 public:
  // The look while something hovers over the bin.
  enum class Hover { none, accepted, pastDue };

  static constexpr int kAddZoneHeight = 32;
  static constexpr int kAddZoneIcon = tokens::kIconMd;

  explicit DayTaskColumn(DateTime day, QWidget* parent = nullptr);
  ~DayTaskColumn() override;

  DateTime day() const { return day_; }
  Hover hover() const { return hover_; }
  bool showsHeader() const { return headerHeight_ > 0; }
  // "Mon 3/9".
  QString headerText() const;
  LazyTaskList* list() const { return list_; }
  AddDropZone* addZone() const { return addZone_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void attachScopes(bool required);
  void scheduleRebuild();
  void rebuild();
  void syncHeader();
  bool takesTask(const std::shared_ptr<Task>& task) const;
  void assign(const std::shared_ptr<Task>& task);
  void promote(const SubtaskDrag& drag);
  void setHover(Hover hover);
  void showEventHint(bool shown);

  DateTime day_;
  QPointer<AppState> app_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};
  // A change seen while hidden is built when the bin shows again.
  bool stale_ = true;
  int headerHeight_ = 0;
  Hover hover_ = Hover::none;
  AddDropZone* addZone_;
  LazyTaskList* list_;
  QWidget* emptyHint_;
  DropToDeleteEventHint* eventHint_;
};

// One bin of tasks per shown day, in a row under the week grid's columns.
// Its height may change on every frame of the bins bar's drag: it only
// lays the bins out again then.
class DayTaskBins : public QWidget {
  Q_OBJECT

 public:
  // Under this height the bins do not show.
  static constexpr int kMinHeight = 72;
  // The width of the grid's hour gutter, so each bin stands under its day.
  static constexpr int kLeadWidth = 48;

  explicit DayTaskBins(QList<DateTime> days, QWidget* parent = nullptr);

  const QList<DateTime>& days() const { return days_; }
  void setDays(QList<DateTime> days);
  // The bins in day order; they exist from the first time there is room.
  const QList<DayTaskColumn*>& columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void relayout();

  QList<DateTime> days_;
  QList<DayTaskColumn*> columns_;
  bool built_ = false;
};

}  // namespace lumenfold
