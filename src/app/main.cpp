#include <QApplication>

#include "app/planner_app.h"
#include "state/app_state/app_state.h"
#include "state/settings_controller.h"
#include "widgets/theme.h"

namespace {

// Until start-up is in place: load the model, then the preferences.
QCoro::Task<> loadModel(lumenfold::PlannerApp& root) {
  co_await root.appState().load();
  co_await root.settings().load();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  lumenfold::loadInterFont();
  auto appState = std::make_unique<lumenfold::AppState>();
  auto settings = std::make_unique<lumenfold::SettingsController>(*appState);
  lumenfold::PlannerApp root({std::move(appState), std::move(settings)});
  root.resize(1200, 800);
  root.show();
  loadModel(root);
  return QApplication::exec();
}
