#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "util/date_time.h"
#include "widgets/kit/tap_tracker.h"
#include "widgets/kit/task_list_shared.h"

class QPainter;

namespace lumenfold {

class AppState;
class Chapter;
class DropTarget;
struct CornerRadii;
struct Theme;

// What the chapter bands of the strip and of the planning board share: the
// name in its one elided line, and the 2 px primary frame while a drop
// hovers.
void paintChapterBandName(QPainter& p, const Theme& theme, const QRectF& room, const QString& name,
                          const QColor& ink);
void paintChapterBandFrame(QPainter& p, const Theme& theme, const QRectF& box,
                           const CornerRadii& corners);

// One chapter's band in the strip: takes dragged tasks and files them under
// the chapter, opens the chapter's editor on a tap and its menu on a
// secondary click.
class StripBand : public ThemedView {
  Q_OBJECT

 public:
  StripBand(AppState& app, std::shared_ptr<Chapter> chapter, bool openLeft, bool openRight,
            QWidget* parent = nullptr);

  const std::shared_ptr<Chapter>& chapter() const { return chapter_; }
  bool openLeft() const { return openLeft_; }
  bool openRight() const { return openRight_; }
  // An accepted task hovers over the band.
  bool taskHovering() const { return taskHovering_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A tap on the band: opens the chapter's editor.
  virtual void tapped();

 private:
  bool takes(const DragPayload& payload) const;
  void setTaskHovering(bool hovering);
  void fileDropped(const DragPayload& payload);

  AppState& app_;
  std::shared_ptr<Chapter> chapter_;
  bool openLeft_;
  bool openRight_;
  bool taskHovering_ = false;
  TapTracker tap_;
};

// The chapters over the shown days, as bands in up to three lanes between a
// schedule's day headers and its grid. Takes no height without a band.
class ScheduleChapterStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLaneHeight = 22;
  static constexpr int kBandHeight = 19;

  ScheduleChapterStrip(AppState& app, QList<DateTime> days,
                       std::optional<QList<double>> columnFractions, int overscanDays,
                       QWidget* parent = nullptr);

  void setColumns(QList<DateTime> days, std::optional<QList<double>> columnFractions,
                  int overscanDays);
  // The schedule's horizontal pan; the bands move with it, clipped at the
  // hour gutter.
  void setShift(double shift);
  // Measures the width of the grid below instead of its own, so the bands
  // keep to the grid's columns when a scroll bar narrows them.
  void measureWidthOf(QWidget* grid);

  std::vector<StripBand*> bands() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Placed {
    std::shared_ptr<Chapter> chapter;
    int lane = 0;
  };
  struct BandBox {
    std::shared_ptr<Chapter> chapter;
    QRectF box;
    bool openLeft = false;
    bool openRight = false;
  };

  void rebuild();
  std::vector<BandBox> layoutBands(double width) const;
  void placeBands();
  int measuredWidth() const;
  void positionBands();

  AppState& app_;
  QList<DateTime> days_;
  std::optional<QList<double>> columnFractions_;
  int overscanDays_ = 0;
  double shift_ = 0;
  QPointer<QWidget> grid_;
  // The chapters over the span and their lanes, from the last rebuild.
  QList<DateTime> span_;
  int extra_ = 0;
  std::vector<Placed> placed_;
  int lanesInUse_ = 0;
  // Left of the hour gutter nothing shows; the bands live inside.
  QWidget* clip_ = nullptr;
  std::vector<StripBand*> bands_;
  std::vector<QRectF> bandBoxes_;
};

}  // namespace lumenfold
