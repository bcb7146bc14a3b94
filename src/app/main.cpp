#include <QApplication>
#include <QMainWindow>

#include "widgets/theme.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  lumenfold::loadInterFont();
  // The look of the default preferences until the settings drive it.
  lumenfold::applyTheme(
      app, lumenfold::plannerTheme(lumenfold::kOpaqueBlack, lumenfold::Brightness::Dark, false));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Lumenfold"));
  window.resize(1200, 800);
  window.show();
  return QApplication::exec();
}
