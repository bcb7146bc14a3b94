#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace lumenfold {

class UpdateService;
class UpdateBanner;

// Lays the update banner over the bottom edge of its host, full width,
// while an update is available, downloading or ready, until the user
// dismisses it for the rest of the run. Says once when the host's first
// frame is on screen, the moment for the program's silent update check.
class UpdateGate : public QObject {
  Q_OBJECT

 public:
  UpdateGate(UpdateService& updater, QWidget* host);

  // The strip; hidden while there is nothing to show.
  QWidget* banner() const;
  bool dismissed() const { return dismissed_; }

 signals:
  void firstFrameShown();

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
