#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "models/batch_groups.h"
#include "util/height_index.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"
#include "widgets/tasks/batch_stack.h"

class QLabel;
class QToolButton;

namespace lumenfold {

class AddDropZone;
class AppState;
class ChipSwitchBar;
class Task;
class TaskAndSubtaskDropTarget;

// The warning over a task list while an event is dragged over it; the
// pointer goes through it.
class DropToDeleteEventHint : public ThemedView {
  Q_OBJECT

 public:
  explicit DropToDeleteEventHint(QString message, QWidget* parent = nullptr);
  const QString& message() const { return message_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
};

// The events part of a task list's drop target: it takes any live event,
// tells `showHint` while one hovers, and deletes the event's drag set in
// one step, their tasks planned for the list's day when it drops (none:
// back to the backlog).
DropTarget::Handlers eventDeletingDrops(QWidget* list,
                                        std::function<std::optional<DateTime>()> dayOf,
                                        std::function<void(bool)> showHint);

// A long list of task cards and batch stacks that makes widgets only for
// the units in or near the view and hands them on to others as it scrolls.
// Units it has not measured yet count with the mean of those it has.
class LazyTaskList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using TaskPtr = std::shared_ptr<Task>;

  static constexpr int kSideMargin = tokens::kSpaceLg;
  static constexpr int kTopMargin = tokens::kSpaceXs;
  // How far beyond the view units keep their widgets, in view heights.
  static constexpr double kOverscan = 0.5;

  explicit LazyTaskList(QWidget* parent = nullptr);

  // The tasks in list order; the whole list is the order for range
  // selection.
  void setTasks(std::vector<TaskPtr> tasks);
  const std::vector<TaskPtr>& tasks() const { return tasks_; }
  int unitCount() const { return int(units_.size()); }
  // The widgets shown now, by unit key.
  const QHash<QString, QWidget*>& liveUnits() const { return live_; }
  int contentHeight() const;
  // Painted under the cards; an invalid colour paints none.
  void setTint(const QColor& tint);
  // How each unit shows its tasks; set before the tasks.
  void setUnitOptions(const BatchUnitOptions& options) { options_ = options; }
  // The space left and right of the units; kSideMargin unless set.
  void setSideMargin(int margin);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void relayout();
  void layUnits();
  int heightOf(size_t index) const;
  int measure(QWidget* widget) const;
  QWidget* widgetFor(size_t index, QHash<QString, QWidget*>& spareByKey);
  void syncScrollBar();

  // What an unmeasured unit counts as: the mean of the measured ones.
  int estimate() const;

  std::vector<TaskPtr> tasks_;
  // The same tasks, shared with every card for its Shift-click ranges.
  OrderedTasks ordered_;
  std::vector<BatchRenderUnit> units_;
  std::vector<QString> keys_;
  // Measured heights at `measuredWidth_`.
  HeightIndex heights_;
  int measuredWidth_ = -1;
  QHash<QString, QWidget*> live_;
  std::vector<QWidget*> spare_;
  // The widgets already handed the current tasks: scrolling moves them
  // without handing them the whole list again.
  QSet<QWidget*> current_;
  QColor tint_;
  BatchUnitOptions options_;
  int sideMargin_ = kSideMargin;
  bool laying_ = false;
};

// The tasks without a day, or the archive: where tasks are unplanned by
// dropping them, events deleted by dropping them, and subtasks promoted.
class BacklogPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BacklogPanel(bool hideScheduled = false, QWidget* parent = nullptr);
  ~BacklogPanel() override;

  bool hideScheduled() const { return hideScheduled_; }
  bool showArchived() const { return showArchived_; }
  const TagFilterState& filters() const { return filters_; }
  LazyTaskList* list() const { return list_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attachScopes(bool required);
  void scheduleRebuild();
  void rebuild();
  void restyle();
  std::vector<std::shared_ptr<Task>> listed();
  void toggleArchive();
  void setModeFilter(std::optional<QString> id);
  void setLabelFilter(std::optional<QString> id);
  bool takesTask(const std::shared_ptr<Task>& task) const;
  void unplan(const std::shared_ptr<Task>& task);
  void promote(const SubtaskDrag& drag);
  void placeOverlays();

  bool hideScheduled_;
  bool showArchived_ = false;
  TagFilterState filters_;
  QPointer<AppState> app_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};
  QLabel* title_;
  QToolButton* toggle_;
  AddDropZone* dropZone_;
  ChipSwitchBar* chips_;
  LazyTaskList* list_;
  QWidget* note_ = nullptr;
  QString noteText_;
  DropToDeleteEventHint* hint_;
  TaskAndSubtaskDropTarget* listTarget_ = nullptr;
};

}  // namespace lumenfold
