#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace lumenfold {

class UpdateService;
class UpdateBanner;

// Lays the update banner over the bottom edge of its host, full width,
// while an update is available, downloading or ready, until the user
// dismisses it for the rest of the run. After the host's first frame it
// asks the updater for one silent check.
class UpdateGate : public QObject {
  Q_OBJECT

 public:
  using StartupCheck = std::function<void(UpdateService&)>;
  // What the first frame starts: a silent check unless replaced (tests
  // that must stay off the network empty it).
  static StartupCheck& startupCheck();

  UpdateGate(UpdateService& updater, QWidget* host);

  // The strip; hidden while there is nothing to show.
  QWidget* banner() const;
  bool dismissed() const { return dismissed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void place();

  QPointer<UpdateService> updater_;
  QWidget* host_;
  QPointer<UpdateBanner> banner_;
  bool dismissed_ = false;
  bool checked_ = false;
};

}  // namespace lumenfold
