#pragma once

#include <QWidget>

namespace lumenfold {

// The Plan tab of the mobile shell: the agenda or the board, blended by
// one morph. The shell owns the board flag and keeps it across rebuilds.
class MobilePlanner : public QWidget {
  Q_OBJECT

 public:
  explicit MobilePlanner(QWidget* parent = nullptr);

  bool backlogMode() const { return backlogMode_; }
  void setBacklogMode(bool board);

 signals:
  void backlogModeChanged(bool board);

 private:
  bool backlogMode_ = false;
};

}  // namespace lumenfold
