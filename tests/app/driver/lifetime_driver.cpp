// The program with the same start-up, for the tests that end it from
// outside: once the planner is on screen it adds a task and prints "edited";
// a line "close" on its input closes the window; arguments handed over by a
// later start are printed as "arguments: " and the list joined by spaces.

#include <unistd.h>

#include <QSocketNotifier>
#include <cstdio>

#include "app/planner_app.h"
#include "app/startup.h"
#include "state/app_state/app_state.h"

using namespace lumenfold;

namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

void closeOnRequest(PlannerApp& root) {
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &root);
  QObject::connect(input, &QSocketNotifier::activated, &root, [&root, input] {
    char text[64];
    const ssize_t count = ::read(STDIN_FILENO, text, sizeof text);
    if (count <= 0) {
      input->setEnabled(false);
      return;
    }
    if (QByteArray(text, int(count)).startsWith("close")) root.close();
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  StartupHooks hooks;
  hooks.started = [](PlannerApp& root) {
    QObject::connect(&root, &PlannerApp::argumentsReceived, &root,
                     [](const QStringList& arguments) {
                       say(QStringLiteral("arguments: ") + arguments.join(QLatin1Char(' ')));
                     });
    closeOnRequest(root);
    root.appState().addTask(QStringLiteral("Written at the end"));
    say(QStringLiteral("edited"));
  };
  return runLumenfold(argc, argv, hooks);
}
