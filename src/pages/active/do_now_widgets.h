#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "widgets/kit/task_list_shared.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace lumenfold {

class ThemeScope;

// A focus timer that alternates focus and break periods and counts the
// focus periods run to their end. Its state lives only as long as the view.
class PomodoroWidget : public ThemedView {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kTickInterval{1000};
  static constexpr int kMinMinutes = 1;
  static constexpr int kMaxMinutes = 180;

  explicit PomodoroWidget(QWidget* parent = nullptr);

  // "25:00": whole minutes and the seconds left over, both at least two digits.
  static QString fmt(int seconds);

  int workMinutes() const { return workMinutes_; }
  int breakMinutes() const { return breakMinutes_; }
  int remainingSeconds() const { return remainingSeconds_; }
  bool onBreak() const { return onBreak_; }
  bool running() const { return running_; }
  int sessionsDone() const { return sessionsDone_; }
  bool tickerActive() const { return ticker_.isActive(); }
  // What the ticker does each second, for tests that cannot wait for it.
  void tick();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Stepper {
    QLabel* caption;
    QToolButton* minus;
    QLabel* value;
    QToolButton* plus;
    QLabel* unit;
  };

  void toggleRun();
  void reset();
  void setWork(int minutes);
  void setBreak(int minutes);
  void startTicker();
  // Shows the state; the widgets stay, so a press lands where it started.
  void refresh();
  void restyle();
  Stepper durationStepper(const QString& label, const std::function<int()>& value,
                          const std::function<void(int)>& onChange);

  QTimer ticker_;
  int workMinutes_ = 25;
  int breakMinutes_ = 5;
  int remainingSeconds_ = 25 * 60;
  bool onBreak_ = false;
  bool running_ = false;
  int sessionsDone_ = 0;

  QPointer<ThemeScope> styled_;
  // The period and run state the colours were last chosen for.
  bool styledBreak_ = false;
  bool styledRunning_ = false;
  QLabel* period_;
  QWidget* clock_;
  QLabel* count_;
  QPushButton* toggle_;
  QPushButton* reset_;
  QWidget* divider_;
  Stepper work_;
  Stepper break_;
};

}  // namespace lumenfold
