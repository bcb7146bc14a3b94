#pragma once

#include <QWidget>

class QStackedLayout;
class QToolButton;

namespace lumenfold {

class ReflectDayPanels;

// The Reflect tab of the mobile layout: the journal or the analytics of one
// day under a "Journal" / "Analytics" switch. Both panels stay alive, so
// each keeps its own state across switches.
class MobileReflectPage : public QWidget {
  Q_OBJECT

 public:
  explicit MobileReflectPage(QWidget* parent = nullptr);
  ~MobileReflectPage() override;

  ReflectDayPanels& panels() { return *panels_; }
  bool showsAnalytics() const { return analytics_; }
  void setShowsAnalytics(bool analytics);

 protected:
  bool event(QEvent* event) override;

 private:
  void showSegments();

  ReflectDayPanels* panels_;
  QToolButton* journalSegment_;
  QToolButton* analyticsSegment_;
  QStackedLayout* stack_;
  bool analytics_ = false;
};

}  // namespace lumenfold
