#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QUrl>

#include "widgets/kit/scope.h"

namespace lumenfold {

// Hands an address to the desktop: a web page to the browser, a mailto: to
// the mail program. The root publishes one; a test publishes its fake over
// it.
class DesktopOpener : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Whether the desktop took the address.
  virtual QCoro::Task<bool> open(QUrl url);
};

using DesktopOpenerScope = Scope<DesktopOpener>;

}  // namespace lumenfold
