#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "state/app_state/drag_preview.h"
#include "util/date_time.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/task_list_shared.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class CurrentEventView;
class Event;
class FreeTimeView;
class PomodoroWidget;
class QuickActionsStrip;
class ThemeScope;
class WeatherSource;

// The time and this hour's weather in one quiet row; nothing at all, not
// even the time, while the weather shows nothing.
class NowClock : public ThemedView {
  Q_OBJECT

 public:
  explicit NowClock(DateTime now, QWidget* parent = nullptr);

  void setNow(DateTime now);
  // Empty while nothing shows.
  QString timeText() const;
  QString temperatureText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Look {
    QString time;
    QString temperature;
    qint64 code = 3;
    bool operator==(const Look&) const = default;
  };
  std::optional<Look> look() const;
  void sync();

  DateTime now_;
  QPointer<WeatherSource> weather_;
  std::optional<Look> shown_;
};

// A round icon button in the tonal style; as a toggle its selected look is
// the stronger one.
class TonalIconButton : public QAbstractButton {
  Q_OBJECT

 public:
  TonalIconButton(Glyph glyph, const QString& tip, int side, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Glyph glyph_;
  int side_;
};

// One running event in the bar of concurrent events: its name and the time
// left; selected while it is the one shown.
class RunningEventChip : public Chip {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 180;

  explicit RunningEventChip(QString eventId, QWidget* parent = nullptr);

  const QString& eventId() const { return eventId_; }
  void setLabel(const QString& label);
  void setSelected(bool selected);

 private:
  QString eventId_;
};

// What the user is doing at this moment: the running event, several side
// by side, or the free time before the next one; below, the do-now tools
// and the quick actions. A one-second tick moves the clock, the countdowns
// and the progress in place; the views are rebuilt only when the current,
// running or next events, the split or the mode change.
class CurrentEventPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kTickInterval{1000};
  static constexpr int kPadding = 28;

  explicit CurrentEventPanel(QWidget* parent = nullptr);
  ~CurrentEventPanel() override;

  // What the ticker does each second, for tests that cannot wait for it.
  void tick();

  // The single view of the current event; null in free time and split view.
  CurrentEventView* currentView() const { return single_; }
  QList<CurrentEventView*> splitViews() const { return splitViews_; }
  FreeTimeView* freeTime() const { return free_; }
  PomodoroWidget* pomodoro() const { return pomodoro_; }
  QuickActionsStrip* quickActions() const { return quick_; }
  QList<RunningEventChip*> chips() const { return chips_; }
  // Null while fewer than two events run.
  TonalIconButton* splitToggle() const { return splitToggle_; }
  // Null while the do-now row is not shown.
  TonalIconButton* pomodoroToggle() const { return pomodoroToggle_; }
  TonalIconButton* newTaskButton() const { return newTask_; }
  const QSet<QString>& dismissed() const { return dismissed_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  enum class Mode { none, pomodoro };
  enum class Area { free, single, split };

  // What decides which views stand; a change rebuilds them.
  struct Shape {
    Area area = Area::free;
    QStringList running;
    QString current;
    bool split = false;
    bool doNow = false;
    Mode mode = Mode::none;
    bool mobile = false;
    bool operator==(const Shape&) const = default;
  };

  void attachScopes(bool required);
  void recomputeEvents();
  void rebuild();
  void restructure(const Shape& shape);
  void buildHeader(const Shape& shape);
  void buildArea(const Shape& shape);
  void buildDoNow(const Shape& shape);
  void updateInPlace();
  void placeOverlay();
  void restyle();
  void dismiss(const QString& taskId);

  QTimer ticker_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QueuedBuild rebuildLater_{this, [this] {
                              recomputeEvents();
                              rebuild();
                            }};

  // Today's events as last read; the tick reuses them until records, the
  // drag preview or the logical day change.
  QList<std::shared_ptr<Event>> events_;
  DateTime eventsDay_;
  // The drag preview they were read under, and whether records changed
  // since: a step that changes only lengths takes the new copies alone.
  DragPreview eventsPreview_;
  bool itemsChanged_ = true;
  DateTime now_;

  Mode mode_ = Mode::none;
  std::optional<QString> focusedId_;
  bool split_ = false;
  QSet<QString> dismissed_;
  bool hadActive_ = false;

  std::optional<Shape> shape_;
  std::shared_ptr<Event> current_;
  std::shared_ptr<Event> next_;
  QList<std::shared_ptr<Event>> running_;

  QWidget* body_;
  QVBoxLayout* column_;
  QWidget* header_ = nullptr;
  QWidget* area_ = nullptr;
  QWidget* doNow_ = nullptr;
  NowClock* overlay_ = nullptr;
  CurrentEventView* single_ = nullptr;
  QList<CurrentEventView*> splitViews_;
  FreeTimeView* free_ = nullptr;
  PomodoroWidget* pomodoro_ = nullptr;
  QList<RunningEventChip*> chips_;
  TonalIconButton* splitToggle_ = nullptr;
  TonalIconButton* pomodoroToggle_ = nullptr;
  TonalIconButton* newTask_ = nullptr;
  QuickActionsStrip* quick_;
};

}  // namespace lumenfold
