#pragma once

#include <QWidget>

namespace lumenfold {

// The page of the Active surface (the Now panel beside one day's schedule)
// and of the three planning surfaces (a mode toggle bar over the Agenda).
class ActiveSchedulingView : public QWidget {
  Q_OBJECT

 public:
  explicit ActiveSchedulingView(bool planning, QWidget* parent = nullptr);

  bool planning() const { return planning_; }
  // Slides the panels from one arrangement to the other.
  void setPlanning(bool planning);

 private:
  bool planning_;
};

}  // namespace lumenfold
