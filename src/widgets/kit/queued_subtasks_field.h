#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace lumenfold {

// The subtasks queued for a record not created yet. It shows the texts its
// editor holds and reports additions, removals and edits in place.
class QueuedSubtasksField : public QWidget {
  Q_OBJECT

 public:
  explicit QueuedSubtasksField(const QStringList& subtasks, QWidget* parent = nullptr);

  // The editor's list changed: the rows follow.
  void setSubtasks(const QStringList& subtasks);
  QLineEdit* newSubtaskLine() const { return newLine_; }
  QLineEdit* rowEdit(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  int rowCount() const { return static_cast<int>(rows_.size()); }

 signals:
  // A trimmed, non-empty name.
  void addRequested(const QString& name);
  void removeRequested(int index);
  void subtaskEdited(int index, const QString& text);

 private:
  void submitNewLine();

  QVBoxLayout* rowsBox_;
  std::vector<QLineEdit*> rows_;
  QLineEdit* newLine_;
};

}  // namespace lumenfold
