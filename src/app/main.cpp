#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/planner_app.h"
#include "state/app_state/app_state.h"
#include "state/database/app_database.h"
#include "state/database/database_error.h"
#include "state/persistence_coordinator.h"
#include "state/settings_controller.h"
#include "state/weather_source.h"
#include "util/dates.h"
#include "widgets/schedule_view.h"
#include "widgets/scope.h"
#include "widgets/theme.h"

using namespace lumenfold;

namespace {

// Loads the planner; answers the message of a database that could not be
// opened, in which case nothing was read or written.
QCoro::Task<std::optional<QString>> loadPlanner(AppState& app) {
  auto openFailure = std::make_shared<std::optional<QString>>();
  app.persistence().setOpener([openFailure]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
    try {
      std::unique_ptr<AppDatabase> db = co_await AppDatabase::open();
      co_return std::unique_ptr<RecordDatabase>(std::move(db));
    } catch (const DatabaseError& e) {
      *openFailure = e.message();
      throw;
    } catch (const std::exception& e) {
      *openFailure = QString::fromLocal8Bit(e.what());
      throw;
    }
  });
  co_await app.load();
  if (*openFailure || !app.persistence().hasDatabase())
    co_return openFailure->value_or(QStringLiteral("The planner's database could not be opened."));
  app.undo().enable();
  app.startSafetyNet();
  co_return std::nullopt;
}

// The seven days of the week that holds the logical today, from Monday.
QList<DateTime> thisWeek(int dayStartMinutes) {
  const DateTime today = logicalToday(dayStartMinutes);
  const DateTime monday = today.addDays(1 - today.weekday());
  QList<DateTime> days;
  for (int i = 0; i < 7; ++i) days.append(monday.addDays(i));
  return days;
}

// Until start-up is in place: the model, then the preferences, then this
// week's schedule as the screen.
QCoro::Task<> start(PlannerApp& root) {
  AppState& app = root.appState();
  if (const auto failure = co_await loadPlanner(app)) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Lumenfold"), *failure,
                                QMessageBox::Ok, &root);
    QObject::connect(box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    box->open();
    co_return;
  }
  co_await root.settings().load();
  Scope<WeatherSource>::provide(&root, new StoredWeatherSource(app, root.settings(), &root));
  ScheduleViewConfig config;
  config.days = thisWeek(app.dayStartMinutes);
  config.dayStartMinutes = app.dayStartMinutes;
  config.onShowEvent = [](const std::shared_ptr<Event>&) {};
  root.setScreen(new ScheduleView(app, std::move(config)));
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  loadInterFont();
  auto appState = std::make_unique<AppState>();
  auto settings = std::make_unique<SettingsController>(*appState);
  PlannerApp root({std::move(appState), std::move(settings)});
  root.resize(1200, 800);
  root.show();
  QTimer::singleShot(0, &root, [&root] { [[maybe_unused]] auto run = start(root); });
  return QApplication::exec();
}
