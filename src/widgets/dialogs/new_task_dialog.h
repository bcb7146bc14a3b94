#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>
#include <optional>

#include "util/date_time.h"

#include "widgets/dialogs/modal.h"

class QLineEdit;
class QToolButton;

namespace lumenfold {

class AppState;
class Task;
class Template;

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

// Reads where the last quick task went, asks, and opens the task editor
// for an existing task the user picked.
QCoro::Task<> showQuickBacklogTaskDialog(QWidget* context);

}  // namespace lumenfold
