#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/drag_manager.h"

class QPainter;

namespace lumenfold {

class AppState;
class Chapter;
class Goal;
class Task;
class ThemeScope;
struct SubtaskDrag;
struct Theme;

// A list's tasks in display order, shared by all its cards rather than
// copied into each: a long list hands cards on as it scrolls.
using OrderedTasks = std::shared_ptr<const std::vector<std::shared_ptr<Task>>>;

// The mode and label filters of a task list; they live as long as the list.
struct TagFilterState {
  std::optional<QString> modeFilterId;
  std::optional<QString> labelFilterId;

  // Drops a filter whose tag is gone, so it ends without further notice.
  // Lists call it at the start of every build.
  void pruneTagFilters(const AppState& state);
  bool anyFilter() const { return modeFilterId || labelFilterId; }
  // The mode filter equals the task's mode; the label filter is among its
  // labels.
  bool passes(const Task& task) const;
};

// A painted view that repaints with the theme of the root it hangs under,
// and while the pointer rests on it.
class ThemedView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  const Theme& theme() const;
  bool hovered() const { return hovered_; }

 private:
  QPointer<ThemeScope> themes_;
  bool hovered_ = false;
};

// The header of a goal's group in a task list: its colour dot and name.
class GoalSectionHeader : public ThemedView {
  Q_OBJECT

 public:
  explicit GoalSectionHeader(std::shared_ptr<Goal> goal, QWidget* parent = nullptr);

  const std::shared_ptr<Goal>& goal() const { return goal_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<Goal> goal_;
};

// Makes a widget take dragged tasks it agrees to and every subtask dragged
// out of its parent. It tells the widget what hovers through `onHover`;
// payloads of other kinds go to `others` when given (the widget's one
// drop target is this one).
class TaskAndSubtaskDropTarget : public QObject {
  Q_OBJECT

 public:
  using TaskPtr = std::shared_ptr<Task>;
  struct Fields {
    std::function<bool(const TaskPtr&)> willAcceptTask;
    std::function<void(const TaskPtr&)> onAcceptTask;
    std::function<void(const SubtaskDrag&)> onAcceptSubtask;
    // The hovering tasks and whether an accepted task or a subtask is over
    // the target, each time either changes.
    std::function<void(const std::vector<TaskPtr>&, bool)> onHover;
  };

  TaskAndSubtaskDropTarget(QWidget* widget, Fields fields,
                           std::optional<DropTarget::Handlers> others = std::nullopt);

  bool active() const { return active_; }
  const std::vector<TaskPtr>& hovering() const { return hovering_; }

 private:
  TaskPtr draggedTask(const DragPayload& payload) const;
  bool takes(const DragPayload& payload);
  void setHover(std::vector<TaskPtr> hovering, bool active);

  QWidget* widget_;
  Fields fields_;
  std::optional<DropTarget::Handlers> others_;
  std::vector<TaskPtr> hovering_;
  bool active_ = false;
};

// Strokes a 1.2 px outline of 4 px dashes and 3 px gaps along a box with
// corner radius 8; each contour's last dash stops at its end.
void paintDashedBorder(QPainter& p, const QRectF& box, const QColor& color);

// The dashed "add" zone at the end of a list or a bin: a tap adds a task,
// and it takes dropped tasks and subtasks.
class AddDropZone : public ThemedView {
  Q_OBJECT

 public:
  struct Fields {
    double height = 36;
    QMargins insets;
    std::function<void()> onTap;
    std::optional<QString> label;
    double iconSize = 18;
    std::function<bool(const std::shared_ptr<Task>&)> willAcceptTask;
    std::function<void(const std::shared_ptr<Task>&)> onAcceptTask;
    std::function<void(const SubtaskDrag&)> onAcceptSubtask;
  };

  explicit AddDropZone(Fields fields, QWidget* parent = nullptr);

  bool active() const { return target_->active(); }
  // The dashed box inside the insets.
  QRect box() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Fields fields_;
  TaskAndSubtaskDropTarget* target_;
};

// A chapter's tasks grouped by the chapter's goals: first the tasks under
// none of them (no goal), then each goal's tasks in the chapter's order.
// Empty groups are left out.
std::vector<std::pair<std::shared_ptr<Goal>, std::vector<std::shared_ptr<Task>>>> chapterGoalGroups(
    AppState& state, const Chapter& chapter, const std::vector<std::shared_ptr<Task>>& tasks);

// The note in place of an empty list, centred, each line centred.
QWidget* emptyListNote(QWidget* context, const QString& text);
// "Drop tasks here" in an empty bin.
QWidget* binEmptyHint(QWidget* context);

// The outlined button that opens the new-task dialog for a day; out of
// sight while no dialog is installed to open.
class QuickAddTaskField : public ThemedView {
  Q_OBJECT

 public:
  QuickAddTaskField(std::optional<DateTime> day, QString hint, QWidget* parent = nullptr);

  const std::optional<DateTime>& day() const { return day_; }
  QSize sizeHint() const override;
  void setVisible(bool visible) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<DateTime> day_;
  QString hint_;
};

// Takes a child off its view at once but deletes it later: the click that
// led here may still be running inside it.
void retireWidget(QWidget* widget);

// A list's build, run once the event in progress is over however often it
// is asked for before then: several buses fire for one change, and a drop
// may still be running inside a card of the list.
class QueuedBuild {
 public:
  QueuedBuild(QObject* owner, std::function<void()> build) : owner_(owner), build_(std::move(build)) {}
  void request();

 private:
  QObject* owner_;
  std::function<void()> build_;
  bool queued_ = false;
};

}  // namespace lumenfold
