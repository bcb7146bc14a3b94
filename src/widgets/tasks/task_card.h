#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

class QTextLayout;

namespace lumenfold {

class AppState;
class DragManager;
class DragSource;
class DropTarget;
class DwellDragTarget;
class LayoutScope;
class SettingsController;
class SharedTaskBadge;
class SharesService;
class Task;
class ThemeScope;
struct Theme;
class DragPayload;

// A card's place in a batch stack; it sets the corners, the margin and
// whether the card drags and frames itself.
enum class BatchPosition { none, first, middle, folded };

// The one view of a task in every list: check box, name, prerequisites,
// subtasks, chips and estimate painted in one widget, hit-tested for its
// check box and subtask rows. It is a drag source of its task (outside a
// stack) and takes tasks (as prerequisites, or as subtasks on the check
// box) and tag chips.
class TaskCard : public QWidget {
  Q_OBJECT

 public:
  using TaskPtr = std::shared_ptr<Task>;

  struct Fields {
    TaskPtr task;
    // None: shown on the desktop, not in the mobile layout.
    std::optional<bool> withCheckbox;
    // The list's tasks in display order, for Shift-click ranges.
    OrderedTasks orderedTasks;
    std::optional<int> maxNameLines;
    bool showGoal = true;
    BatchPosition position = BatchPosition::none;
    std::optional<std::vector<TaskPtr>> batchTasks;
  };

  static constexpr int kBatchStripHeight = 14;
  static constexpr double kCornerRadius = tokens::kRadiusMd;

  explicit TaskCard(Fields fields, QWidget* parent = nullptr);
  ~TaskCard() override;

  const Fields& fields() const { return fields_; }
  // A list's rebuild hands the same card its task anew.
  void setFields(Fields fields);
  const TaskPtr& task() const { return fields_.task; }

  // Where the check box lies, in the card's coordinates; empty without one.
  QRect checkBoxRect() const;
  // The goal chip, which opens the goal's page; empty without one.
  QRect goalChipRect() const;
  // Where the estimate is written.
  QRect estimateRect() const;
  // The handle and the tap area of each subtask row.
  QList<QRect> subtaskHandleRects() const;
  QList<QRect> subtaskTapRects() const;
  // How many times the card laid its text out; painting at an unchanged
  // width adds none.
  int layoutPasses() const { return layoutPasses_; }
  // The lines the name shows, and whether it was cut to them.
  std::pair<int, bool> nameLines() const;
  QStringList nameLineTexts() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Layout;
  class SubtaskHandle;
  class BatchStrip;
  class EditButton;
  enum class Hover { none, card, checkBox };

  void attachScopes(bool required);
  void onModelChanged();
  void invalidate();
  const Layout& layoutFor(int width) const;
  std::shared_ptr<Layout> buildLayout(int width) const;
  void placeChildren();
  void syncDragSource();
  void syncStrip();
  void syncBadge();

  bool mobile() const;
  bool withCheckbox() const;
  std::optional<QStringList> batchIds() const;
  void tap(Qt::KeyboardModifiers modifiers);
  void toggleSelf();
  bool selectionMode() const;

  bool willAccept(const DragPayload& payload, QPoint at);
  void dropOn(const DragPayload& payload, QPoint at);
  void setHover(Hover hover, std::optional<QString> taskId);

  Fields fields_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QPointer<SettingsController> settings_;
  QPointer<LayoutScope> layoutScope_;
  QPointer<DragManager> drags_;
  QPointer<SharesService> shares_;
  bool mobile_ = false;

  DragSource* dragSource_ = nullptr;
  DropTarget* dropTarget_ = nullptr;
  BatchStrip* strip_ = nullptr;
  std::vector<SubtaskHandle*> handles_;
  EditButton* editButton_ = nullptr;
  SharedTaskBadge* badge_ = nullptr;

  Hover hover_ = Hover::none;
  std::optional<QString> hoverTaskId_;

  // The press that may become a tap, and where it fell.
  std::optional<QPoint> pressAt_;
  QTimer longPress_;
  bool longPressed_ = false;
  // A mobile tap opens the editor once no second tap has followed it.
  QTimer mobileTap_;

  mutable std::map<int, std::shared_ptr<Layout>> layouts_;
  mutable int layoutPasses_ = 0;
};

inline constexpr std::chrono::milliseconds kHoverTipDelay{600};

// What follows the pointer while a subtask is dragged out of its parent:
// its name on a raised card, centred under the pointer.
QWidget* subtaskDragFeedback(const Theme& theme, const QString& name);

// Shows its widget's tool tip once the pointer has rested on it for
// kHoverTipDelay; never on a press, and never at Qt's own delay.
class HoverToolTip : public QObject {
 public:
  explicit HoverToolTip(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* widget_;
  QTimer timer_;
};

// The chip under the pointer while a task is dragged: its name and, above
// one, how many tasks go along.
QWidget* taskDragChip(const QWidget* context, const QString& name, int count = 1);

// Makes `target` depend on `dragged` as one "Link tasks" step. A refusal
// because of a cycle says so for 2 s; the model's other refusals (same
// task, already a prerequisite, no edit right) stay silent.
void dropDependencyOn(QWidget* context, AppState& state, const std::shared_ptr<Task>& dragged,
                      const std::shared_ptr<Task>& target);

}  // namespace lumenfold
