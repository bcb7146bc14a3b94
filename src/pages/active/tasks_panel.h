#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class ChipSwitchBar;
class DropToDeleteEventHint;
class Task;
class ThemeScope;

// The tasks of one day under a title, a quick-add button and the chip bar
// that filters them, then the other tasks of the chapter the day lies in,
// grouped by the chapter's goals. Events dropped on it go and leave their
// tasks on the day; subtasks dropped on it become tasks of the day.
class TasksPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TasksPanel(DateTime day, QWidget* parent = nullptr);

  DateTime day() const { return day_; }
  void setDay(DateTime day);
  ChipSwitchBar* chipBar() const { return bar_; }
  const TagFilterState& filters() const { return filters_; }
  // The scrolling list of cards.
  QScrollArea* list() const { return scroll_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void attachScopes(bool required);
  void restyle();
  void rebuild();
  void placeQuickAdd();
  void showNote(const QString& text);
  void placeOverlays();
  void setModeFilter(std::optional<QString> id);
  void setLabelFilter(std::optional<QString> id);
  void promote(const SubtaskDrag& drag);
  void setSubtaskHover(bool hover);

  DateTime day_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QLabel* title_;
  QuickAddTaskField* quickAdd_ = nullptr;
  QVBoxLayout* quickAddRow_;
  ChipSwitchBar* bar_;
  QScrollArea* scroll_;
  QWidget* column_;
  QVBoxLayout* layout_;
  // Every row of the list under its key: units, the separator and goal
  // headers.
  QHash<QString, QWidget*> rows_;
  QWidget* note_ = nullptr;
  QString noteText_;
  DropToDeleteEventHint* hint_;
  bool subtaskHover_ = false;
  bool pressed_ = false;
  TagFilterState filters_;
};

}  // namespace lumenfold
