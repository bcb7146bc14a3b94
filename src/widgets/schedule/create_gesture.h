#pragma once

#include <QRectF>
#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QRect;

namespace lumenfold {

struct ScheduleGeometry;
struct Theme;

// A new event drawn out on empty grid: the column, where the pointer went
// down and where it is, and the preview box that follows it.
class ScheduleCreate {
 public:
  // What a finished draw asks for: a span, or a single moment when a hold
  // barely moved.
  struct Finished {
    int column = 0;
    int start = 0;
    int duration = 0;
    bool moment = false;
  };

  // `repaint` is told each content box the preview leaves or enters.
  ScheduleCreate(const ScheduleGeometry& geo, std::function<const Theme&()> theme,
                 std::function<void(const QRectF&)> repaint);

  bool active() const { return column_.has_value(); }
  std::optional<int> column() const { return column_; }
  void begin(int column, double y, bool byHold);
  void moveTo(double y);
  void cancel();
  // Ends the draw; the preview goes before any dialog comes.
  std::optional<Finished> finish();

  // The span a draw from y `a` to y `b` takes, at least 5 minutes.
  std::pair<int, int> span(double a, double b) const;
  std::optional<QRectF> box() const;
  void paint(QPainter& p, const QRect& exposed) const;

 private:
  void change(const std::function<void()>& change);
  std::optional<QRectF> dirtyBox() const;

  const ScheduleGeometry& geo_;
  std::function<const Theme&()> theme_;
  std::function<void(const QRectF&)> repaint_;
  std::optional<int> column_;
  std::optional<double> startY_;
  std::optional<double> y_;
  bool byHold_ = false;
};

}  // namespace lumenfold
