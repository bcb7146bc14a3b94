#include "widgets/kit/scope.h"

#include <QList>
#include <algorithm>

namespace lumenfold {
namespace {

// The objects one host publishes, kept as a direct child of the host.
class ScopeRegistry : public QObject {
 public:
  using QObject::QObject;
  QList<QPointer<QObject>> objects;
};

ScopeRegistry* registryOf(const QWidget* host, bool create) {
  for (QObject* child : host->children()) {
    if (auto* registry = dynamic_cast<ScopeRegistry*>(child)) return registry;
  }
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
