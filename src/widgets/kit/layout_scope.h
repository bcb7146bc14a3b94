#pragma once

#include <QInputDevice>
#include <QObject>
#include <QSizeF>

class QWidget;

namespace lumenfold {

// Turns on touch-only behaviour; the desktop build has none.
inline constexpr bool kTouchPlatform = false;

// The pointer devices whose drags the canvas and schedule views take: all
// but the trackpad, whose gestures scroll and zoom instead.
inline constexpr QInputDevice::DeviceTypes kNonTrackpadDevices =
    QInputDevice::DeviceTypes(QInputDevice::DeviceType::Mouse) |
    QInputDevice::DeviceType::TouchScreen | QInputDevice::DeviceType::Stylus |
    QInputDevice::DeviceType::Airbrush | QInputDevice::DeviceType::Puck;

// Unclassified devices (no type bit) count too.
bool isNonTrackpadDevice(QInputDevice::DeviceType type);
bool isNonTrackpadDevice(const QInputDevice* device);

// Whether the widgets below a host use the mobile or the desktop layout.
class LayoutScope : public QObject {
  Q_OBJECT

 public:
  static constexpr double kMobileWidth = 600;
  static constexpr double kMobileAspect = 0.9;

  // Mobile when the window is narrower than 600 logical pixels, or else
  // taller than wide by the aspect threshold; a window of no height is
  // desktop.
  static bool probe(QSizeF windowSize);
  static bool probe(const QWidget* widget);

  // The nearest scope's answer within the widget's window; desktop when
  // there is none (a dialog above the shell, say).
  static bool of(const QWidget* widget);
  static LayoutScope* maybeOf(const QWidget* widget);

  // A scope on `host` with a fixed answer.
  static LayoutScope* install(QWidget* host, bool isMobile);
  // A scope on `host` that asks the probe again whenever the host's window
  // is resized; for the root shell and full-screen pages.
  static LayoutScope* installProbing(QWidget* host);

  bool isMobile() const { return isMobile_; }
  // Notifies only on a change.
  void setMobile(bool isMobile);

 signals:
  void mobileChanged(bool isMobile);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LayoutScope(QWidget* host, bool isMobile);
  QWidget* host_;
  bool isMobile_;
  bool probing_ = false;
};

}  // namespace lumenfold
