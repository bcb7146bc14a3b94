#include "widgets/kit/scope.h"

#include <QHash>
#include <QList>
#include <algorithm>

namespace lumenfold {
namespace {

class ScopeRegistry;

// The registries by host, so that a lookup asks each ancestor once instead
// of searching its children: a host with thousands of them (a long list's
// viewport) would cost every paint that reads the theme. Widgets live on
// the GUI thread only.
QHash<const QObject*, ScopeRegistry*>& registries() {
  static QHash<const QObject*, ScopeRegistry*> byHost;
  return byHost;
}

// The objects one host publishes, kept as a direct child of the host.
class ScopeRegistry : public QObject {
 public:
  explicit ScopeRegistry(QWidget* host) : QObject(host), host_(host) {
    registries().insert(host, this);
  }
  ~ScopeRegistry() override { registries().remove(host_); }
  QList<QPointer<QObject>> objects;

 private:
  const QObject* host_;
};

ScopeRegistry* registryOf(const QWidget* host, bool create) {
  if (ScopeRegistry* registry = registries().value(host)) return registry;
  return create ? new ScopeRegistry(const_cast<QWidget*>(host)) : nullptr;
}

}  // namespace

namespace scope {

void provide(QWidget* host, QObject* object) {
  ScopeRegistry* registry = registryOf(host, true);
  if (!registry->objects.contains(object)) registry->objects.prepend(object);
}

void withdraw(QWidget* host, QObject* object) {
  if (ScopeRegistry* registry = registryOf(host, false)) registry->objects.removeAll(object);
}

QObject* find(const QWidget* from, const QMetaObject& type, bool withinWindow) {
  for (const QWidget* w = from; w; w = w->parentWidget()) {
    if (const ScopeRegistry* registry = registryOf(w, false)) {
      for (const QPointer<QObject>& object : registry->objects) {
        if (object && object->metaObject()->inherits(&type)) return object;
      }
    }
    if (withinWindow && w->isWindow()) break;
  }
  return nullptr;
}

void missing(const QWidget* from, const QMetaObject& type) {
  qFatal("No %s above this %s", type.className(),
         from ? from->metaObject()->className() : "null widget");
}

}  // namespace scope

}  // namespace lumenfold
