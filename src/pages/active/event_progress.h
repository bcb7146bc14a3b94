#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "util/date_time.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class AppState;
class Event;

// The duration a sideways drag of `dragDx` over a bar `barWidth` wide
// proposes: the whole width adds or removes the event's own length (at
// least 30 minutes), snapped to 5 minutes, never ending before the time
// already spent (nor under 5 minutes) nor past `maxMinutes`.
int progressDragDuration(int elapsedMinutes, int maxMinutes, int startMinutes, double barWidth,
                         double dragDx);

// The candidate that starts soonest after `event`, other than itself; on
// equal starts the first in list order.
std::shared_ptr<Event> nextEventAfter(const Event& event,
                                      const QList<std::shared_ptr<Event>>& candidates);

// "15m before Lunch", "ends as Lunch starts" or "overlaps Lunch by 10m".
QString gapToNextLabel(int gapMinutes, const QString& nextName);

// The running event's progress with the time left. For a soft event the
// user may edit it is also a handle: dragging sideways previews a new
// length across the planner and stores it on release.
class DraggableProgress : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kBarHeight = 8;
  static constexpr int kBarGap = tokens::kSpaceMd;

  DraggableProgress(std::shared_ptr<Event> event, DateTime now, QWidget* parent = nullptr);
  ~DraggableProgress() override;

  // The panel's tick and rebuilds hand over the moment and the event (with
  // any drag preview applied); a drag in progress carries on.
  void setNow(DateTime now);
  void setEvent(std::shared_ptr<Event> event);

  const std::shared_ptr<Event>& progressEvent() const { return event_; }
  bool editable() const;
  // The line under the bar, as painted.
  QString label() const;
  // 0..1 of the bar that is filled.
  double progress() const;
  std::optional<int> dragMinutes() const { return dragMinutes_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  AppState* model() const;
  int shownMinutes() const;
  QRectF barRect() const;
  // QWidget owns update(), so the drag steps carry a prefix.
  void dragStart();
  void dragUpdate(AppState& state, double dx, double barWidth);
  void dragEnd(AppState& state);
  void dragCancel();
  void publish(AppState* state, std::optional<int> minutes);
  std::optional<QString> gapLabel(AppState& state, const Event& event, DateTime end);
  void syncCursor();
  void releaseDrag();

  std::shared_ptr<Event> event_;
  DateTime now_;
  std::optional<int> dragMinutes_;
  // The gap label of the proposed end, while a drag proposes one.
  std::optional<QString> gapText_;
  // The events a drag's gap may reach, read at its first step: the store
  // does not change while it lasts.
  std::optional<QList<std::shared_ptr<Event>>> gapCandidates_;
  int startMinutes_ = 0;
  double dragDx_ = 0;
  QPointer<AppState> publishedTo_;
  // The pointer went down on an editable bar; the drag starts at the first
  // sideways move.
  std::optional<double> pressX_;
  bool dragging_ = false;
  double lastX_ = 0;
};

}  // namespace lumenfold
