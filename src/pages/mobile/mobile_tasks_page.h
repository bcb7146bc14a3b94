#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"

class QLineEdit;
class QScrollArea;
class QToolButton;

namespace lumenfold {

class AppState;
class ChipSwitchBar;
class LazyTaskList;
class Task;
class TaskNameAutocomplete;

// "Today", "Tomorrow", "Yesterday" or the full date of `day` as seen from
// `today`.
QString mobileDayLabel(CalendarDay day, CalendarDay today);

// The Tasks tab of the mobile shell: a capture field, the backlog or every
// task by day and chapter, and the tag filters. Kept alive by the shell, so
// the typed text, the toggle and the filters survive tab changes.
class MobileTasksPage : public QWidget {
  Q_OBJECT

 public:
  explicit MobileTasksPage(QWidget* parent = nullptr);
  ~MobileTasksPage() override;

  bool allTasks() const { return allTasks_; }
  void setAllTasks(bool all);
  const TagFilterState& filters() const { return filters_; }
  // What the chip bar's chips call.
  void setModeFilter(std::optional<QString> id);
  void setLabelFilter(std::optional<QString> id);
  QLineEdit* captureField() const { return capture_; }
  TaskNameAutocomplete* autocomplete() const { return autocomplete_; }
  LazyTaskList* backlogList() const { return backlog_; }
  // The All tasks rows as shown, top to bottom.
  QList<QWidget*> allTaskRows() const;
  // The note shown instead of an empty list, else null.
  QWidget* emptyNote() const { return note_; }

 protected:
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void attachScopes(bool required);
  void rebuild();
  void restyle();
  void showToggle();
  void captureTask();
  std::vector<std::shared_ptr<Task>> filtered(std::vector<std::shared_ptr<Task>> tasks) const;
  void buildAllTaskRows();

  bool allTasks_ = false;
  TagFilterState filters_;
  QPointer<AppState> app_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};
  QLineEdit* capture_;
  TaskNameAutocomplete* autocomplete_;
  QToolButton* detailed_;
  QToolButton* backlogSegment_;
  QToolButton* allSegment_;
  ChipSwitchBar* chips_;
  QWidget* listHost_;
  LazyTaskList* backlog_;
  QScrollArea* all_;
  QWidget* note_ = nullptr;
};

}  // namespace lumenfold
