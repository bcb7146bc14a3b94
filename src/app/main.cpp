#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "state/app_state/app_state.h"
#include "state/database/app_database.h"
#include "state/database/database_error.h"
#include "state/persistence_coordinator.h"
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

// The seven days of the week that holds today, from Monday.
QList<DateTime> thisWeek() {
  const DateTime today = logicalToday(0);
  const DateTime monday = today.addDays(1 - today.weekday());
  QList<DateTime> days;
  for (int i = 0; i < 7; ++i) days.append(monday.addDays(i));
  return days;
}

QCoro::Task<> start(QMainWindow& window, ScopeRoot& root) {
  AppState* app = root.adopt(std::make_unique<AppState>());
  if (const auto failure = co_await loadPlanner(*app)) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Lumenfold"), *failure,
                                QMessageBox::Ok, &window);
    QObject::connect(box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    box->open();
    co_return;
  }
  root.adopt(std::make_unique<StoredWeatherSource>(*app));
  ScheduleViewConfig config;
  config.days = thisWeek();
  config.onShowEvent = [](const std::shared_ptr<Event>&) {};
  auto* view = new ScheduleView(*app, std::move(config), &root);
  auto* layout = new QVBoxLayout(&root);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumenfold"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.14"));

  loadInterFont();
  // The look of the default preferences until the settings drive it.
  applyTheme(app, plannerTheme(kOpaqueBlack, Brightness::Dark, false));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Lumenfold"));
  window.resize(1200, 800);
  auto* root = new ScopeRoot(&window);
  window.setCentralWidget(root);
  window.show();
  QTimer::singleShot(0, &window,
                     [&window, root] { [[maybe_unused]] auto run = start(window, *root); });
  return QApplication::exec();
}
