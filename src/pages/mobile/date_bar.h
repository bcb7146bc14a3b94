#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

class QToolButton;

namespace lumenfold {

class ThemeScope;

// A row of the shown dates between two chevrons. A click on the dates asks
// for a day; with scrubbing on, a sideways drag anywhere off the chevrons
// reports its steps and, on release, its velocity.
class DateBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 40;
  // Moves shorter than this are still a click.
  static constexpr int kDragSlop = 8;
  // The release velocity comes from the moves of this last stretch.
  static constexpr int kVelocityWindowMs = 100;

  DateBar(bool scrubs, bool trailingGap, QWidget* parent = nullptr);

  void setTitle(const QString& title, bool primary);
  void setTips(const QString& previous, const QString& next);
  const QString& title() const { return title_; }
  bool titlePrimary() const { return primary_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  // The dates' box, between the chevrons.
  QRect titleRect() const;

 signals:
  void previousClicked();
  void nextClicked();
  void titleClicked();
  void scrubbed(double dx);
  void scrubEnded(double velocity);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void restyle();
  double releaseVelocity(qint64 now) const;

  bool scrubs_;
  QToolButton* previous_;
  QToolButton* next_;
  QString title_;
  bool primary_ = false;
  QPointer<ThemeScope> themes_;
  // A press, until its release: where it went down and whether it drags.
  struct Press {
    double startX = 0;
    double lastX = 0;
    bool dragging = false;
  };
  std::optional<Press> press_;
  // Recent moves as (event time in ms, x).
  QList<std::pair<qint64, double>> moves_;
};

}  // namespace lumenfold
