#pragma once

#include <QSize>
#include <memory>

#include "app/planner_app.h"

namespace lumenfold::test {

// The program's own root over a model that nothing has loaded: no database
// is opened and changed preferences are not written.
inline std::unique_ptr<PlannerApp> makePlannerRoot(QSize size = {900, 600}) {
  auto root = std::make_unique<PlannerApp>();
  root->resize(size);
  return root;
}

}  // namespace lumenfold::test
