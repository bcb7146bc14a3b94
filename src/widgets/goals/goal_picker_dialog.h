#pragma once

#include <qcoro/qcorotask.h>

#include <QLineF>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/kit/tag_visuals.h"

class QWidget;

namespace lumenfold {

class AppState;
class Goal;
class ThemeScope;

// Whether a goal may be chosen; goals it refuses are shown dimmed.
using GoalEligible = std::function<bool(const Goal&)>;

// Lets the user choose one goal of a project: the project tree beside a
// miniature of the chosen project's canvas. Answers the goal placed on the
// canvas (a link stays a link), or null when closed without a choice.
QCoro::Task<std::shared_ptr<Goal>> showGoalPickerDialog(QWidget* context, AppState& state,
                                                        QString title, GoalEligible eligible = {});

// The picker's read-only miniature of one canvas: its goals as cards, their
// dependencies as arrows, panned by dragging and zoomed by the wheel. One
// painted surface; the geometry is laid out once for the canvas and only
// the view transform changes afterwards.
class CanvasPreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMinScale = 0.15;
  static constexpr double kMaxScale = 2.5;

  CanvasPreview(AppState& state, QString canvasId, GoalEligible eligible,
                std::function<void(std::shared_ptr<Goal>)> onPick, QWidget* parent = nullptr);

  const QString& canvasId() const { return canvasId_; }
  // Content coordinates to the widget's: set by the first fit, then by
  // panning and zooming.
  const QTransform& viewTransform() const { return transform_; }
  // The content's size: the cards' span and a margin all round.
  QSizeF contentSize() const { return contentSize_; }
  // A goal's card in the widget's coordinates, as painted now.
  std::optional<QRectF> cardRect(const QString& goalId) const;
  // The arrows as laid out, in content coordinates.
  const std::vector<QLineF>& edgeLines() const { return edgeLines_; }
  int arrowheadCount() const { return arrowheadCount_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Card {
    std::shared_ptr<Goal> goal;
    QRectF box;
    bool enabled = true;
    bool linked = false;
    bool accomplished = false;
    QColor fill;
    QColor border;
    PathStripe stripe;
    std::vector<std::pair<QPointF, QStaticText>> nameLines;
    std::vector<std::pair<QPointF, QStaticText>> descriptionLines;
    // Where the description is cut, fading out above it; none when it fits.
    std::optional<double> fadeBottom;
    double fadeTop = 0;
  };

  void layOut();
  Card layOutCard(const std::shared_ptr<Goal>& goal, QRectF box, bool enabled) const;
  void fit();
  void refresh();
  int cardAt(QPointF position) const;
  void setHovered(int index);
  void paintCard(QPainter& p, const Card& card, int index) const;

  AppState& state_;
  QString canvasId_;
  GoalEligible eligible_;
  std::function<void(std::shared_ptr<Goal>)> onPick_;
  QPointer<ThemeScope> themes_;

  std::vector<Card> cards_;
  std::vector<QLineF> edgeLines_;
  QPainterPath arrowheads_;
  int arrowheadCount_ = 0;
  QPointF origin_;
  QSizeF contentSize_;
  bool laidOut_ = false;

  QTransform transform_;
  bool fitted_ = false;

  // The press: where it began, on which card, and whether it became a pan.
  std::optional<QPointF> pressAt_;
  QPointF lastDrag_;
  int pressedCard_ = -1;
  bool panning_ = false;
  int hoveredCard_ = -1;
};

}  // namespace lumenfold
