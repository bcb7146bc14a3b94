/*
 * Decides between the mobile and the desktop layout and lets widgets look the answer up. The probe
 * turns a window size into that answer, and a scope stored on a host widget holds it for the
 * lookups below. A probing scope also filters its host's events and runs the probe again, so
 * listeners hear of a switch through mobileChanged.
 */
#include "widgets/kit/layout_scope.h"

#include <QEvent>
#include <QWidget>

#include "widgets/kit/scope.h"

namespace lumenfold {

bool isNonTrackpadDevice(QInputDevice::DeviceType type) {
  // Unknown has no bit set, so testFlag can't match it against the mask and it needs its own test.
  return type == QInputDevice::DeviceType::Unknown || kNonTrackpadDevices.testFlag(type);
}

bool isNonTrackpadDevice(const QInputDevice* device) {
  return device && isNonTrackpadDevice(device->type());
}

bool LayoutScope::probe(QSizeF windowSize) {
  if (windowSize.width() < kMobileWidth) return true;
  if (windowSize.height() <= 0) return false;
  // 800 by 1000 gives 0.8 and is mobile; 1000 by 1100 gives about 0.91 and is desktop.
  return windowSize.width() / windowSize.height() < kMobileAspect;
}

bool LayoutScope::probe(const QWidget* widget) { return probe(QSizeF(widget->window()->size())); }

LayoutScope* LayoutScope::maybeOf(const QWidget* widget) {
  return scope::find<LayoutScope>(widget, true);
}

bool LayoutScope::of(const QWidget* widget) {
  const LayoutScope* found = maybeOf(widget);
  return found && found->isMobile();
}

LayoutScope::LayoutScope(QWidget* host, bool isMobile)
    : QObject(host), host_(host), isMobile_(isMobile) {
  scope::provide(host, this);
}

LayoutScope* LayoutScope::install(QWidget* host, bool isMobile) {
  return new LayoutScope(host, isMobile);
}

LayoutScope* LayoutScope::installProbing(QWidget* host) {
  auto* layout = new LayoutScope(host, probe(host));
  layout->probing_ = true;
  host->installEventFilter(layout);
  return layout;
}

void LayoutScope::setMobile(bool isMobile) {
  if (isMobile == isMobile_) return;
  isMobile_ = isMobile;
  emit mobileChanged(isMobile_);
}

bool LayoutScope::eventFilter(QObject* watched, QEvent* event) {
  // A new parent can put the host in another window, so that counts like a resize.
  if (probing_ && watched == host_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::ParentChange)) {
    setMobile(probe(host_));
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace lumenfold
