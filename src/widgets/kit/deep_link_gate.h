#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace lumenfold {

class AppRouter;

// Opens the dialog for a link the router holds pending: a published
// template first, else a share invitation. It looks a turn after it is
// made and after each router change, so never while the window is being
// built, and only while its host is on screen. A kind without an opener
// stays pending for when one is installed.
class DeepLinkGate : public QObject {
  Q_OBJECT

 public:
  using Opener = std::function<void(QWidget* context, const QString& value)>;

  DeepLinkGate(AppRouter& router, QWidget* host);

  void setTemplateOpener(Opener open) { openTemplate_ = std::move(open); }
  void setInviteOpener(Opener open) { openInvite_ = std::move(open); }

 private:
  void schedule();
  void consume();

  QPointer<AppRouter> router_;
  QWidget* host_;
  Opener openTemplate_;
  Opener openInvite_;
  bool scheduled_ = false;
};

}  // namespace lumenfold
