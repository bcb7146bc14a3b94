#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/template.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/sync_hold.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace lumenfold {

class AppState;
class EndOfDayField;
class QueuedSubtasksField;
class Task;
class TagFields;

// The estimate of a template in whole minutes: a narrow text field with the
// caption "Estimated" and "min" inside its end. The caller keeps `edit` and
// reads its text.
QWidget* estimatedMinutesField(QLineEdit* edit);

// Creates a template, turns a task into one, or edits one. Everything but
// the tags of an existing template and its companions stays in the dialog
// until Save; an existing template's save is one undo step.
class TemplateEditDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = tokens::kDialogWidth;

  // With a template it edits it; without one it creates a template,
  // prefilled from `fromTask` when given.
  TemplateEditDialog(std::shared_ptr<Template> tmpl, std::shared_ptr<Task> fromTask,
                     QWidget* context);
  ~TemplateEditDialog() override;

  bool creating() const { return !template_; }
  const std::shared_ptr<Template>& editedTemplate() const { return template_; }
  const QList<TemplateSubtaskDef>& subtaskDefs() const { return defs_; }
  const std::optional<QString>& goalId() const { return goalId_; }

  QLineEdit* nameField() const { return name_; }
  QLineEdit* estimateField() const { return estimate_; }
  QPlainTextEdit* descriptionField() const { return desc_; }
  QLineEdit* locationField() const { return location_; }
  QPushButton* goalButton() const { return goalButton_; }
  // Null while no goal is set.
  QToolButton* clearGoalButton() const { return clearGoal_; }
  EndOfDayField* endOfDayField() const { return endOfDay_; }
  TagFields* tagFields() const { return tags_; }
  QueuedSubtasksField* subtasksField() const { return subtasks_; }
  // The switches of "Autocomplete", "Show counters" and "Quick access in Do Now".
  QAbstractButton* activeSwitch() const { return active_; }
  QAbstractButton* statsSwitch() const { return stats_; }
  QAbstractButton* quickAccessSwitch() const { return quick_; }
  QToolButton* endsNowSegment() const { return endsNow_; }
  QToolButton* startsNowSegment() const { return startsNow_; }
  QWidget* quickChoice() const { return quickChoice_; }
  // Null when creating.
  QWidget* batchSection() const { return batchBox_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* deleteButton() const { return delete_; }

 private:
  QWidget* buildQuickChoice();
  void showQuickChoice();
  void rebuild();
  void rebuildGoal();
  void rebuildBatch();
  QCoro::Task<> pickGoal();
  void save();
  void deleteTemplate();

  AppState& app_;
  std::shared_ptr<Template> template_;
  std::shared_ptr<Task> fromTask_;
  SyncHold hold_;

  std::optional<QString> goalId_;
  std::optional<QString> pendingModeId_;
  QStringList pendingLabelIds_;
  bool disposable_ = false;
  bool toBacklog_ = false;
  bool toNextDay_ = false;
  bool quickStartsNow_ = false;
  QList<TemplateSubtaskDef> defs_;
  // The editable text of each definition's row, in the same order.
  QStringList rowTexts_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};

  QLineEdit* name_ = nullptr;
  QLineEdit* estimate_ = nullptr;
  QPlainTextEdit* desc_ = nullptr;
  QLineEdit* location_ = nullptr;
  QWidget* goalBox_ = nullptr;
  QPushButton* goalButton_ = nullptr;
  QToolButton* clearGoal_ = nullptr;
  EndOfDayField* endOfDay_ = nullptr;
  TagFields* tags_ = nullptr;
  QueuedSubtasksField* subtasks_ = nullptr;
  QAbstractButton* active_ = nullptr;
  QAbstractButton* stats_ = nullptr;
  QAbstractButton* quick_ = nullptr;
  QWidget* quickChoice_ = nullptr;
  QToolButton* endsNow_ = nullptr;
  QToolButton* startsNow_ = nullptr;
  QWidget* batchBox_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* delete_ = nullptr;
};

struct NewTemplateDialogOptions {
  // The task the new template is made from and prefilled with.
  std::shared_ptr<Task> fromTask{};
};

// Opens the dialog for a new template over `context`; completes when it
// closes.
QCoro::Task<> showNewTemplateDialog(QWidget* context, NewTemplateDialogOptions options = {});

// Opens the dialog on an existing template; completes when it closes.
QCoro::Task<> showTemplateEditDialog(QWidget* context, std::shared_ptr<Template> tmpl);

}  // namespace lumenfold
