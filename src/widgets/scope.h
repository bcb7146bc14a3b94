#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace lumenfold {

// Hands objects down the widget tree. A host widget publishes objects; a
// widget finds the nearest published object of a type by walking up its
// parents (a dialog's parent is the widget that opened it, so dialogs see
// what their opener sees). Nothing is global: without a host the lookup
// answers none.
namespace scope {

void provide(QWidget* host, QObject* object);
void withdraw(QWidget* host, QObject* object);
// The nearest object that inherits `type`; with `withinWindow` the walk
// stops at the widget's window.
QObject* find(const QWidget* from, const QMetaObject& type, bool withinWindow = false);

template <class T>
T* find(const QWidget* from, bool withinWindow = false) {
  return static_cast<T*>(find(from, T::staticMetaObject, withinWindow));
}

}  // namespace scope

// The lookup of one kind of long-lived object: `Scope<AppState>::of(w)`.
template <class T>
struct Scope {
  static T* maybeOf(const QWidget* widget) { return scope::find<T>(widget); }
  // For views that cannot work without it.
  static T& of(const QWidget* widget) {
    T* found = maybeOf(widget);
    Q_ASSERT_X(found, "Scope::of", "no scope above this widget");
    return *found;
  }
  static void provide(QWidget* host, T* object) { scope::provide(host, object); }
};

// The root of the view tree: it owns the long-lived objects and publishes
// them to every widget below it. Start-up builds and adopts them.
class ScopeRoot : public QWidget {
  Q_OBJECT

 public:
  explicit ScopeRoot(QWidget* parent = nullptr);
  ~ScopeRoot() override;

  // Takes ownership and publishes; returns the object.
  template <class T>
  T* adopt(std::unique_ptr<T> object) {
    T* raw = object.get();
    owned_.push_back(std::unique_ptr<QObject>(object.release()));
    scope::provide(this, raw);
    return raw;
  }

 private:
  // Destroyed after the child widgets that may still look them up.
  std::vector<std::unique_ptr<QObject>> owned_;
};

}  // namespace lumenfold
