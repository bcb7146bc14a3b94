#pragma once

#include <QObject>

#include "widgets/scope.h"

namespace lumenfold {

// Published above the screens while a cloud session is in force. Views
// that only make sense without one (the local profile switcher) look for
// it; what it carries belongs to the session itself.
class CloudSessionScope : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  static CloudSessionScope* maybeOf(const QWidget* widget) {
    return Scope<CloudSessionScope>::maybeOf(widget);
  }
};

}  // namespace lumenfold
