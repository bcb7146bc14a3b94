#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/month_grid_math.h"
#include "util/date_time.h"
#include "widgets/chapters/chapter_strip.h"
#include "widgets/kit/tap_tracker.h"
#include "widgets/month/month_view_cells.h"

class QPushButton;
class QToolButton;

namespace lumenfold {

class AppState;
class Chapter;
class ChapterInvites;
class ElidedLabel;
class MonthView;

// A chapter's band over a week of the month grid: takes dragged tasks like
// the schedule's bands, and drags the chapter to other days.
class MonthBand : public StripBand {
  Q_OBJECT

 public:
  static constexpr int kHeight = 21;

  MonthBand(AppState& app, std::shared_ptr<Chapter> chapter, int startColumn, DateTime weekStart,
            bool openLeft, bool openRight, std::function<void()> onTap, QWidget* parent);

  int startColumn() const { return startColumn_; }
  // Days from the chapter's start to the day the band was last pressed on.
  int grabOffset() const { return grabOffset_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // The month view decides what a tap opens.
  void tapped() override;

 private:
  QWidget* dragFeedback() const;

  int startColumn_;
  DateTime weekStart_;
  std::function<void()> onTap_;
  int grabOffset_ = 0;
};

// One week of the month grid: seven day cells and, over them, the bands of
// the chapters that cross the week.
class MonthWeekRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBandTop = 26;
  static constexpr int kLaneHeight = 24;

  MonthWeekRow(AppState& app, MonthView& view, QList<DateTime> days, DateTime shownMonth,
               QWidget* parent);

  const QList<DateTime>& days() const { return days_; }
  const QList<MonthDayCell*>& cells() const { return cells_; }
  const std::vector<MonthBand*>& bands() const { return bands_; }
  // The events and tasks of the week's days, in day order.
  void setItems(const QList<std::vector<std::shared_ptr<Event>>>& events,
                const QList<std::vector<std::shared_ptr<Task>>>& tasks);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placed {
    std::shared_ptr<Chapter> chapter;
    int lane = 0;
    ChapterColumns columns;
  };

  void place();

  AppState& app_;
  MonthView& view_;
  QList<DateTime> days_;
  QList<MonthDayCell*> cells_;
  std::vector<Placed> placed_;
  std::vector<MonthBand*> bands_;
};

// One month as a grid of weeks, chapters lying over them as bands. Moves
// between months, files dropped tasks under a band's chapter, moves a
// chapter by its band and draws a new chapter over day numbers.
class MonthView : public QWidget {
  Q_OBJECT

 public:
  explicit MonthView(std::function<void(DateTime)> onOpenDay, QWidget* parent = nullptr);
  ~MonthView() override;

  // The first day of the shown month.
  DateTime shownMonth() const { return shownMonth_; }
  void shiftMonths(int months);
  void showCurrentMonth();

  MonthRange& range() { return *range_; }
  QWidget* grid() const;
  const QList<MonthWeekRow*>& weeks() const { return weeks_; }
  MonthDayCell* cellOf(DateTime day) const;
  // The day under a global point, or none off the grid or before it is
  // laid out.
  std::optional<DateTime> dayAt(QPoint global) const;

  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QPushButton* thisMonthButton() const { return thisMonth_; }
  ElidedLabel* title() const { return title_; }
  QWidget* inviteBanner() const;

  // Where the chapter dialogs will open; until they are set the gestures
  // only light the days up.
  void setOnNewChapter(std::function<void(DateTime, DateTime)> open) {
    onNewChapter_ = std::move(open);
  }
  void setOnEditChapter(std::function<void(const std::shared_ptr<Chapter>&)> open) {
    onEditChapter_ = std::move(open);
  }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class MonthWeekRow;
  class Grid;
  class InviteBanner;

  void attachScopes(bool required);
  void restyle();
  void showTitle();
  void rebuild();
  NewChapterDrag newChapterDrag();
  void dragStart(DateTime day);
  void dragUpdate(QPoint global);
  void dragEnd();
  void publishRange();
  void editChapter(const std::shared_ptr<Chapter>& chapter);

  std::function<void(DateTime)> onOpenDay_;
  std::function<void(DateTime, DateTime)> onNewChapter_;
  std::function<void(const std::shared_ptr<Chapter>&)> onEditChapter_;
  DateTime shownMonth_;
  QPointer<AppState> app_;
  MonthRange* range_;
  std::optional<DateTime> anchor_;
  std::optional<DateTime> current_;
  QToolButton* previous_;
  QPushButton* thisMonth_;
  ElidedLabel* title_;
  QToolButton* next_;
  InviteBanner* banner_;
  QWidget* weekdays_;
  Grid* grid_;
  QList<DateTime> builtDays_;
  QList<MonthWeekRow*> weeks_;
  // The texts of the build in view.
  std::shared_ptr<MonthTextCache> texts_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};
  TapTracker tap_;
};

}  // namespace lumenfold
