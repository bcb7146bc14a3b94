#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "util/date_time.h"
#include "widgets/task_list_shared.h"

class QScrollArea;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class ChipSwitchBar;

// The tasks of one day under the chip bar that filters them by mode and
// label.
class TasksPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TasksPanel(DateTime day, QWidget* parent = nullptr);

  DateTime day() const { return day_; }
  void setDay(DateTime day);
  ChipSwitchBar* chipBar() const { return bar_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attachScopes(bool required);
  void rebuild();

  DateTime day_;
  QPointer<AppState> app_;
  QScrollArea* scroll_;
  QWidget* column_;
  QVBoxLayout* layout_;
  QHash<QString, QWidget*> units_;
  ChipSwitchBar* bar_;
  TagFilterState filters_;
};

}  // namespace lumenfold
