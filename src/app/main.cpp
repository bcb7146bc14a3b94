#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Lumenfold"));
  window.resize(1200, 800);
  window.show();
  return QApplication::exec();
}
