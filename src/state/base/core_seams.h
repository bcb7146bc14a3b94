#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/app_user.h"
#include "models/model_object.h"

namespace lumenfold {

// What the stores, the tracker, the undo service and the domain services
// ask of the application model. The model fills these in; tests fill them
// with doubles.

// Answers whether the current user may edit records of a share: true for
// a personal record, the resolver's answer otherwise, and true when no
// resolver is installed or it has no answer.
class ShareEditCheck {
 public:
  using Resolver = std::function<std::optional<bool>(const QString& shareId)>;

  void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
  bool hasResolver() const { return static_cast<bool>(resolver_); }

  bool canEditShare(const std::optional<QString>& shareId) const {
    if (!shareId || !resolver_) return true;
    return resolver_(*shareId).value_or(true);
  }
  std::function<bool(const std::optional<QString>&)> asFunction() const {
    return [this](const std::optional<QString>& id) { return canEditShare(id); };
  }

 private:
  Resolver resolver_;
};

// Settings access: a read answers none and a write is dropped while no
// database is open.
class SettingsAccess {
 public:
  virtual ~SettingsAccess() = default;
  virtual QCoro::Task<std::optional<QString>> getSetting(const QString& key) = 0;
  virtual QCoro::Task<> setSetting(const QString& key, const QString& value) = 0;
};

// One change notifier; views connect to the narrowest one they need.
class ChangeBus : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void notify() { emit changed(); }
 signals:
  void changed();
};

// The callbacks the core is built with.
struct CoreCallbacks {
  std::function<bool(const std::optional<QString>&)> canEditShare =
      [](const std::optional<QString>&) { return true; };
  std::function<QString()> currentUid = [] { return kDefaultProfileId; };
  // Told of every change the tracker passes on.
  std::function<void(const TouchList&)> routeNotify = [](const TouchList&) {};
  // Called once changes have been quiet for the save delay.
  std::function<void()> requestSave = [] {};
  std::function<void()> onUsersChanged = [] {};
  // Writes the profiles; the persistence side fills it in.
  std::function<QCoro::Task<>(const std::vector<std::shared_ptr<AppUser>>&)> persistUsers =
      [](const std::vector<std::shared_ptr<AppUser>>&) -> QCoro::Task<> { co_return; };
  SettingsAccess* settings = nullptr;
};

}  // namespace lumenfold
