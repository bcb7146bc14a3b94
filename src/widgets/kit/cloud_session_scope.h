#pragma once

#include <QObject>

#include "widgets/kit/scope.h"

namespace lumenfold {

class CloudSession;

// Published above the screens whenever the cloud side is built; it carries
// the bundle of cloud services. Views that only make sense without one (the
// local profile switcher) look for it, and views that need a verified
// account ask `signedInOf`.
class CloudSessionScope : public QObject {
  Q_OBJECT

 public:
  explicit CloudSessionScope(CloudSession* session = nullptr, QObject* parent = nullptr)
      : QObject(parent), session_(session) {}

  CloudSession* session() const { return session_; }

  static CloudSessionScope* maybeOf(const QWidget* widget) {
    return Scope<CloudSessionScope>::maybeOf(widget);
  }
  // The bundle of the nearest scope, none without one.
  static CloudSession* sessionOf(const QWidget* widget) {
    CloudSessionScope* scope = maybeOf(widget);
    return scope ? scope->session() : nullptr;
  }
  // The bundle only while its account is signed in with a verified address.
  static CloudSession* signedInOf(const QWidget* widget);

 private:
  // The session owns the scope, so it outlives it.
  CloudSession* session_;
};

}  // namespace lumenfold
