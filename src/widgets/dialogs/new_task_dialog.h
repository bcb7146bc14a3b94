#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/recurrence.h"
#include "util/date_time.h"
#include "util/end_of_day.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class DurationUnitsField;
class EndOfDayField;
class QueuedSubtasksField;
class RecurrenceField;
class TagFields;
class Task;
class Template;

// "New task" with every field a task can start with, for a given day, goal
// or chapter. The compact form shows the name, the mode and the estimate;
// the rest stays in the dialog's state while hidden and is saved too.
// Closes with an existing task the user picked to open, else with none.
class NewTaskDialog : public ModalDialog {
  Q_OBJECT

 public:
  // The content's width; the dialog adds its padding.
  static constexpr int kWidth = tokens::kDialogWidth;

  NewTaskDialog(const NewTaskPresets& presets, bool expanded, QWidget* context);

  bool expanded() const { return expanded_; }
  // The views of the current build; the expanded-only ones are null while
  // compact, the repeat field also for a shared goal.
  QLineEdit* nameField() const { return nameField_; }
  DurationUnitsField* estimateField() const { return estimateField_; }
  QPushButton* toggleButton() const { return toggle_; }
  QueuedSubtasksField* subtasksField() const { return subtasksField_; }
  EndOfDayField* endOfDayField() const { return endOfDayField_; }
  RecurrenceField* repeatField() const { return repeatField_; }
  const std::shared_ptr<Task>& picked() const { return picked_; }

 private:
  void rebuild();
  TagFields* tagFields(bool modes);
  void tellTagBlocks(const TagFields* reporting);
  QWidget* estimateRow();
  void refreshDue();
  void toggleExpanded();
  void setRecurrence(const Recurrence& rule);
  QCoro::Task<> pickDue();
  QCoro::Task<> pickDueTime();
  void save();
  void pickExisting(const std::shared_ptr<Task>& task);
  void pickTemplate(const std::shared_ptr<Template>& tmpl);
  bool suggesting() const { return !presets_.goalId && !presets_.chapterId; }
  bool goalIsShared() const;

  AppState& app_;
  NewTaskPresets presets_;
  bool expanded_;

  QString name_;
  QString description_;
  QString location_;
  int estimateMinutes_ = 30;
  std::optional<DateTime> dueDate_;
  std::optional<int> dueMinutes_;
  EndOfDayFlags endOfDay_{.toNextDay = true};
  std::optional<QString> modeId_;
  QStringList labelIds_;
  Recurrence recurrence_;
  QStringList queued_;
  QString newSubtask_;
  std::shared_ptr<Task> picked_;

  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  DurationUnitsField* estimateField_ = nullptr;
  QHBoxLayout* dueRow_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QueuedSubtasksField* subtasksField_ = nullptr;
  EndOfDayField* endOfDayField_ = nullptr;
  RecurrenceField* repeatField_ = nullptr;
  std::vector<QPointer<TagFields>> tagBlocks_;
};

// "New task" with only a name and where it goes: the backlog or today.
// Closes with an existing task the user picked to open, else with none.
class QuickTaskDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 320;

  QuickTaskDialog(bool toToday, QWidget* context);

  QLineEdit* nameField() const { return name_; }
  QToolButton* backlogSegment() const { return backlog_; }
  QToolButton* todaySegment() const { return today_; }
  bool toToday() const { return toToday_; }
  // The task picked to open in the editor; set when the dialog accepts.
  const std::shared_ptr<Task>& picked() const { return picked_; }

 private:
  void setToToday(bool toToday);
  void submit();
  void pickExisting(const std::shared_ptr<Task>& task);
  void pickTemplate(const std::shared_ptr<Template>& tmpl);
  void storeTarget();
  std::optional<DateTime> target() const;

  AppState& app_;
  bool toToday_;
  QLineEdit* name_;
  QToolButton* backlog_;
  QToolButton* today_;
  std::shared_ptr<Task> picked_;
};

// Opens the full dialog in the form the user left it in, and the task
// editor for an existing task the user picked.
QCoro::Task<> showNewTaskDialog(QWidget* context, NewTaskPresets presets = {});

// Reads where the last quick task went, asks, and opens the task editor
// for an existing task the user picked.
QCoro::Task<> showQuickBacklogTaskDialog(QWidget* context);

}  // namespace lumenfold
