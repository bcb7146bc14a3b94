// The program with the same start-up, for the start-up benchmark: it prints
// "painted" once the loaded week has been painted, then runs on until it is
// told to end.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

#include "app/planner_app.h"
#include "app/startup.h"

using namespace lumenfold;

namespace {

// Watches every paint of the application for the first one within the
// screen; the rest of that frame is painted before the queued line.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* screen) : QObject(screen), screen_(screen) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && !said_ && widget &&
        (widget == screen_ || screen_->isAncestorOf(widget))) {
      said_ = true;
      // After the paint itself has run.
      QTimer::singleShot(0, this, [] {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* screen_;
  bool said_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  StartupHooks hooks;
  hooks.started = [](PlannerApp& root) {
    if (QWidget* screen = root.screen()) qApp->installEventFilter(new FirstPaint(screen));
  };
  return runLumenfold(argc, argv, hooks);
}
