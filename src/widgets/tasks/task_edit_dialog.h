#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/recurrence.h"
#include "util/date_time.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/share_session.h"
#include "widgets/kit/sync_hold.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class CloudServicesScope;
class DurationUnitsField;
class EndOfDayField;
class Task;
struct SubtaskDrag;
struct TaskDraft;

// The editor of one existing task. Its own fields are working values that
// Save applies as one "Edit task" entry; its relations (goal, tags,
// subtasks, prerequisites, batch, events, share) act at once and show the
// model as it is now.
class TaskEditDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = tokens::kDialogWidth;

  TaskEditDialog(std::shared_ptr<Task> task, QWidget* context);
  ~TaskEditDialog() override;

  const std::shared_ptr<Task>& task() const { return task_; }
  QLineEdit* nameField() const { return name_; }
  QPlainTextEdit* descriptionField() const { return desc_; }
  QLineEdit* locationField() const { return location_; }
  DurationUnitsField* durationField() const { return duration_; }
  EndOfDayField* endOfDayField() const { return endOfDay_; }
  QLineEdit* newSubtaskField() const { return newSubtask_; }
  // Shown only while one of this task's subtasks is dragged.
  QWidget* subtaskDropZone() const;
  QPushButton* saveButton() const { return save_; }
  QPushButton* deleteButton() const { return delete_; }

  int estimateMinutes() const { return estMinutes_; }
  const std::optional<DateTime>& assignedDate() const { return assignedDate_; }
  const std::optional<DateTime>& dueDate() const { return dueDate_; }
  const Recurrence& recurrence() const { return recurrence_; }

  // The button actions, also reached by Enter in the name and estimate.
  QCoro::Task<> save();
  QCoro::Task<> deleteTask();

 private:
  class DropZone;

  bool isMicro() const { return estMinutes_ == 0; }
  // The working values as the model takes them.
  TaskDraft draft() const;
  bool isInstance() const;
  std::optional<ShareHead> taskShare() const;
  bool leavesInsteadOfDeleting() const;
  ShareSession* shares() const;

  QWidget* buildEstimateRow();
  void rebuild();
  void rebuildDayButtons();
  void rebuildDueButtons();
  void rebuildGoal();
  void rebuildSubtasks();
  void rebuildPrerequisites();
  void rebuildBatch();
  void rebuildEvents();
  void rebuildShare();
  void rebuildRepeat();
  void rebuildActions();

  void setEstimate(int minutes);
  void addSubtask();
  void setRecurrence(const Recurrence& rule);
  void setSubtaskDragging(bool dragging);
  void dropSubtask(const SubtaskDrag& drag);
  void openEvent(const QString& eventId);
  void showDay();
  // Picks a planning day, cut to midnight, into the working value `slot`.
  QCoro::Task<> pickDayInto(std::optional<DateTime> TaskEditDialog::*slot,
                            void (TaskEditDialog::*show)());
  QCoro::Task<> pickDueTime();
  QCoro::Task<> editGap(std::shared_ptr<Task> member);
  QCoro::Task<> shareTask();

  std::shared_ptr<Task> task_;
  AppState& app_;
  SyncHold hold_;
  QPointer<CloudServicesScope> cloud_;

  std::optional<DateTime> assignedDate_;
  std::optional<DateTime> dueDate_;
  std::optional<int> dueMinutes_;
  int estMinutes_;
  bool disposable_;
  bool toBacklog_;
  bool toNextDay_;
  Recurrence recurrence_;
  // A member of a repeating series that does not carry the rule itself.
  bool instance_;
  bool subtaskDragging_ = false;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};

  QLineEdit* name_;
  QPlainTextEdit* desc_;
  QLineEdit* location_;
  DurationUnitsField* duration_ = nullptr;
  EndOfDayField* endOfDay_ = nullptr;
  QLineEdit* newSubtask_ = nullptr;
  QWidget* newSubtaskRow_ = nullptr;
  QLabel* microNote_ = nullptr;
  DropZone* dropZone_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* delete_ = nullptr;

  // Boxes refilled on every rebuild, in their places in the column.
  QWidget* dayBox_ = nullptr;
  QWidget* dueBox_ = nullptr;
  QWidget* goalBox_ = nullptr;
  QWidget* subtaskRows_ = nullptr;
  QWidget* prereqBox_ = nullptr;
  QWidget* batchBox_ = nullptr;
  QWidget* eventsBox_ = nullptr;
  QWidget* shareBox_ = nullptr;
  QWidget* repeatBox_ = nullptr;
  QWidget* leadingBox_ = nullptr;
  // What the repeat line was built for, so a rebuild keeps the field.
  int repeatKind_ = -1;
  std::optional<DateTime> repeatAnchor_;
};

// Opens the editor over `context`; completes when it closes.
QCoro::Task<> showTaskEditDialog(QWidget* context, std::shared_ptr<Task> task);

}  // namespace lumenfold
