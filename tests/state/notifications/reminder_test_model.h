#pragma once

#include <QTemporaryDir>

#include "state/app_state/app_state_fixture.h"
#include "state/database_test_support.h"
#include "support/test_support.h"

namespace lumenfold::test {

// A model in a folder of its own, in Berlin at 08:00 on Tuesday 10 March
// 2026; `load` it before reading settings.
struct ReminderTestModel {
  ScopedTimeZone zone{"Europe/Berlin"};
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  FakeClock clock{DateTime::local(2026, 3, 10, 8)};
  AppState app;
  ModelRecords make{app};
};

}  // namespace lumenfold::test
