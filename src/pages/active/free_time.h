#pragma once

#include <qcoro/qcorotask.h>

#include <QFont>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "util/date_time.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class Event;
class Task;
class ThemeScope;

enum class HardOverlapChoice { overlap, shorten };

// Asks before a new event runs into `hard`; none when cancelled or dismissed.
QCoro::Task<std::optional<HardOverlapChoice>> askHardOverlap(QWidget* parent, const Event& hard);

// Suggested tasks as buttons: pressing one schedules it now, its close icon
// dismisses it. In wrapping lines, or else one scrolling line.
class UnscheduledTasksStrip : public QWidget {
  Q_OBJECT

 public:
  UnscheduledTasksStrip(std::vector<std::shared_ptr<Task>> tasks,
                        std::function<void(const QString&)> onDismiss, bool wrap,
                        QWidget* parent = nullptr);

  const std::vector<std::shared_ptr<Task>>& tasks() const { return tasks_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void restyle();
  QCoro::Task<> schedule(std::shared_ptr<Task> task);

  std::vector<std::shared_ptr<Task>> tasks_;
  std::function<void(const QString&)> onDismiss_;
  bool wrap_;
  QPointer<ThemeScope> themes_;
};

// Starts an event now, named by what the user is doing.
class CreateNowField : public QWidget {
  Q_OBJECT

 public:
  explicit CreateNowField(QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QCoro::Task<> start();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintIcon();

  QLineEdit* field_;
  QAction* icon_ = nullptr;
  QPushButton* startButton_;
};

// What the Now panel shows while no event runs: the next event with a
// countdown, the create-now field and suggestions that fit the time left.
// The panel's tick calls `refresh`; children are rebuilt only when the next
// event changes, so a text being typed keeps its focus.
class FreeTimeView : public QWidget {
  Q_OBJECT

 public:
  FreeTimeView(std::shared_ptr<Event> next, DateTime now, QSet<QString> dismissedIds,
               std::function<void(const QString&)> onDismiss, QWidget* parent = nullptr);
  ~FreeTimeView() override;

  void refresh(std::shared_ptr<Event> next, DateTime now, QSet<QString> dismissedIds);
  void setNow(DateTime now);

  CreateNowField* createNowField() const { return createNow_; }
  // Null while there are no suggestions.
  UnscheduledTasksStrip* strip() const { return strip_; }

 protected:
  bool event(QEvent* event) override;

 private:
  // What the content area shows of the next event; a change rebuilds it.
  struct NextLook {
    QString id;
    QString name;
    QString location;
    DateTime start;
    bool startable = false;
    bool operator==(const NextLook&) const = default;
  };

  void attachScopes(bool required);
  void markSugStale() { sugStale_ = true; }
  const std::vector<std::shared_ptr<Task>>& suggestions(AppState& app, int limit,
                                                        std::optional<int> minutes);
  std::optional<NextLook> lookOf(const std::shared_ptr<Event>& next) const;
  void sync();
  void rebuildContent();
  void syncStrip();
  void restyle();
  void fitCountdown();

  std::shared_ptr<Event> next_;
  DateTime now_;
  QSet<QString> dismissedIds_;
  std::function<void(const QString&)> onDismiss_;

  std::optional<std::vector<std::shared_ptr<Task>>> sugCache_;
  std::optional<int> sugMinutes_;
  int sugLimit_ = 0;
  qsizetype sugDismissedCount_ = -1;
  bool sugStale_ = true;
  QPointer<AppState> listening_;
  QPointer<ThemeScope> themes_;

  std::optional<std::optional<NextLook>> shownLook_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* upNext_ = nullptr;
  QLabel* at_ = nullptr;
  QLabel* startsIn_ = nullptr;
  QLabel* countdown_ = nullptr;
  QFont countdownFont_;
  QPushButton* startNow_ = nullptr;
  CreateNowField* createNow_;
  QWidget* stripGap_;
  UnscheduledTasksStrip* strip_ = nullptr;
  bool stripWrap_ = false;
};

}  // namespace lumenfold
