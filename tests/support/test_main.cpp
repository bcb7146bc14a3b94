/*
 * Entry point for the test programs: it supplies a Qt platform and a runtime directory where the
 * environment has none, then runs the registered tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdlib>

#ifdef LUMENFOLD_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  // Must precede the application object, which picks its platform while being built.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    const QByteArray dir =
        QByteArray("/tmp/lumenfold-test-runtime-") + QByteArray::number(getuid());
    mkdir(dir.constData(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
  }
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
