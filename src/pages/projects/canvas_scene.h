#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "pages/projects/projects_page_state.h"
#include "widgets/goals/goal_card_painter.h"
#include "widgets/sharing/goal_assignees.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTouchEvent;

namespace lumenfold {

class AppState;
class Canvas;
class Goal;

// The drawing area of the projects screen: grid, arrows and goal cards
// painted in canvas units under the camera, only what is visible, with the
// zoom bar, the parent chip and the empty-state texts as child widgets.
class CanvasScene : public QWidget {
  Q_OBJECT

 public:
  CanvasScene(AppState& app, ProjectsPageState& state, QWidget* parent = nullptr);

  // A page build: takes a new snapshot of the open canvas and drops the
  // cards' layouts.
  void rebuild();

  // The card's box on screen, while it is shown.
  std::optional<QRectF> cardRect(const QString& goalId) const;
  // A card's height as of the last build.
  double heightOf(const QString& goalId) const;
  // The in-place name editor over the card being named; hidden otherwise.
  QLineEdit* nameEditor() const { return nameEditor_; }
  // How many cards have been laid out since the last build.
  int laidOutCards() const { return int(layouts_.size()); }
  QToolButton* zoomButton(const QString& toolTip) const;
  QWidget* parentChip() const;
  // Where the template badge and bar of a template canvas go.
  QWidget* templateSlot() const { return templateSlot_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Hit {
    std::shared_ptr<Goal> goal;
    GoalCardPart part = GoalCardPart::None;
    // The link strip the pointer is on, whatever control lies below it.
    std::optional<GoalCardPart> handle;
  };
  struct Press {
    Hit hit;
    QPointF local;
    QPointF global;
    QPointF lastCanvas;
    Qt::KeyboardModifiers modifiers;
    bool dragging = false;
  };

  const GoalCardLayout& layoutFor(const std::shared_ptr<Goal>& goal);
  // Follows the sharing service above, when the cloud is there.
  void findAssigneeFaces();
  void showNameEditor();
  void placeNameEditor();
  Hit hitAt(QPointF local);
  void tapCard(const Hit& hit, Qt::KeyboardModifiers modifiers);
  void layOutOverlays();
  void frameIfShown();
  void touch(QTouchEvent* event);

  AppState& app_;
  ProjectsPageState& state_;
  // The snapshot of the last build.
  std::vector<std::shared_ptr<Goal>> goals_;
  QHash<QString, double> heights_;
  std::optional<QSet<QString>> branch_;
  std::shared_ptr<Canvas> canvas_;
  std::shared_ptr<Goal> parentGoal_;
  bool canEdit_ = true;
  QHash<QString, GoalCardLayout> layouts_;
  QPointer<GoalAssigneeFaces> assigneeFaces_;
  GoalCardIcons icons_;
  std::optional<Press> press_;

  QWidget* emptyState_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QPushButton* newProject_ = nullptr;
  QLabel* hint_ = nullptr;
  QString hintText_;
  QToolButton* parentChip_ = nullptr;
  QWidget* zoomBar_ = nullptr;
  QWidget* templateSlot_ = nullptr;
  QLineEdit* nameEditor_ = nullptr;
  // The goal the editor was opened for; it opens empty for each naming.
  std::optional<QString> editorGoalId_;
};

}  // namespace lumenfold
