/*
 * Gives the project tests a ProjectService that runs on the stores of ServiceFixture and on a
 * settings table in memory. Tests set up records through the helpers and then call the service.
 * User id and edit rights are passed as callbacks, so they can be looked up again on later calls.
 */
#pragma once

#include <QHash>

#include "service_fixture.h"
#include "state/base/core_seams.h"
#include "state/services/project/project_service.h"

namespace lumenfold::test {

// A settings table in memory.
struct MemorySettings : SettingsAccess {
  QHash<QString, QString> values;
  QCoro::Task<std::optional<QString>> getSetting(const QString& key) override {
    const auto it = values.constFind(key);
    // A missing key gives no value, which differs from a stored empty string.
    co_return it == values.cend() ? std::nullopt : std::optional(*it);
  }
  QCoro::Task<> setSetting(const QString& key, const QString& value) override {
    values.insert(key, value);
    co_return;
  }
};

// The service fixture with the project service on top.
struct ProjectFixture : ServiceFixture {
  // Stands before the service, which receives its address: members are built in this order and
  // destroyed in reverse.
  MemorySettings settings;
  ProjectService projects{tracker,
                          goals,
                          canvases,
                          tasks,
                          tagInheritance,
                          tags,
                          service,
                          [this] { return uid; },
                          [this](const std::optional<QString>& s) { return canEdit(s); },
                          &settings};

  std::shared_ptr<Goal> goalAt(const QString& id, const QString& canvasId, double x, double y) {
    auto g = goal(id, canvasId);
    g->x = x;
    g->y = y;
    return g;
  }
  std::shared_ptr<Tag> pathTag(const QString& id, qint64 color, std::optional<QString> origin) {
    auto t = tag(id, TagKind::Path);
    t->colorValue = color;
    t->originGoalId = std::move(origin);
    return t;
  }
};

}  // namespace lumenfold::test
