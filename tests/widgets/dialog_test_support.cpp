/*
 * Shared helpers of the widget tests that read buttons in screen order, run the event loop while
 * waiting and save pictures.
 */
#include "widgets/dialog_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

namespace lumenfold::test {

QStringList buttonTexts(QWidget* root) {
  QList<QPushButton*> buttons = root->findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(), [root](QPushButton* a, QPushButton* b) {
    // Buttons may have different parents, so their positions are compared in the coordinates of
    // root.
    return a->mapTo(root, QPoint()).x() < b->mapTo(root, QPoint()).x();
  });
  QStringList texts;
  for (QPushButton* button : buttons) texts << visibleText(button);
  return texts;
}

TestWindow::TestWindow() {
  resize(800, 600);
  show();
}

bool waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The condition is tested before the clock, so one that already holds returns true without
    // running the loop.
    if (timer.elapsed() > 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void snapshot(QWidget* widget, const QString& name) {
  const QByteArray dir = qgetenv("LUMENFOLD_SNAPSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  if (!widget->isVisible()) {
    // A hidden widget takes its preferred size, a visible child only grows towards it, and a
    // visible window keeps its size.
    widget->adjustSize();
  } else if (!widget->isWindow()) {
    widget->resize(widget->size().expandedTo(widget->sizeHint()));
  }
  widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

}  // namespace lumenfold::test
