#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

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

// A view asked for an object that nothing above it publishes: a wiring
// fault, so the program stops with the type's name in every build type.
[[noreturn]] void missing(const QWidget* from, const QMetaObject& type);

template <class T>
T* find(const QWidget* from, bool withinWindow = false) {
  return static_cast<T*>(find(from, T::staticMetaObject, withinWindow));
}

}  // namespace scope

// The lookup of one kind of long-lived object: `Scope<AppState>::of(w)`.
template <class T>
struct Scope {
  static T* maybeOf(const QWidget* widget) { return scope::find<T>(widget); }
  // For views that cannot work without it; stops the program when missing.
  static T& of(const QWidget* widget) {
    T* found = maybeOf(widget);
    if (!found) scope::missing(widget, T::staticMetaObject);
    return *found;
  }
  static void provide(QWidget* host, T* object) { scope::provide(host, object); }
  // A view's lookup: on a parent change it may not hang under the root yet
  // (`required` false), on polish it must.
  static T* lookUp(const QWidget* widget, bool required) {
    return required ? &of(widget) : maybeOf(widget);
  }
};

// Points `held` at `found` when that is another object, dropping what the
// old one told `receiver`; answers whether it moved, so the caller connects
// to the new one.
template <class T>
bool rebind(QPointer<T>& held, T* found, const QObject* receiver) {
  if (found == held.data()) return false;
  if (held) QObject::disconnect(held, nullptr, receiver, nullptr);
  held = found;
  return true;
}

}  // namespace lumenfold
