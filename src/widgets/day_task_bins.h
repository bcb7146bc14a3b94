#pragma once

#include <QList>
#include <QWidget>
#include <memory>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

class AppState;
class Task;

// Whether a task dropped on a day's bin changes anything: one already
// planned for that day and filed under no chapter stays as it is.
bool acceptsIntoDay(const Task& task, DateTime day);
// Plans the tasks, their whole batches and the prerequisites they pull
// along for the day, out of their chapters, in one undo step "Assign".
void assignToDay(AppState& state, const std::vector<std::shared_ptr<Task>>& tasks, DateTime day);

// One bin of tasks per shown day, in a row under the week grid's columns.
class DayTaskBins : public QWidget {
  Q_OBJECT

 public:
  explicit DayTaskBins(QList<DateTime> days, QWidget* parent = nullptr);

  const QList<DateTime>& days() const { return days_; }
  void setDays(QList<DateTime> days);

 private:
  QList<DateTime> days_;
};

}  // namespace lumenfold
