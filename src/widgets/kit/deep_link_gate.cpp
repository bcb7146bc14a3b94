/*
 * Passes links pending in the router to the installed openers, at most one per look.
 */
#include "widgets/kit/deep_link_gate.h"

#include <QTimer>

#include "state/controllers/app_router.h"

namespace lumenfold {

DeepLinkGate::DeepLinkGate(AppRouter& router, QWidget* host)
    : QObject(host), router_(&router), host_(host) {
  connect(&router, &AppRouter::changed, this, &DeepLinkGate::schedule);
  schedule();
}

void DeepLinkGate::schedule() {
  // Several router changes in one turn share a single look.
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    consume();
  });
}

void DeepLinkGate::consume() {
  // Returns before taking anything, so a link stays pending while the host is hidden.
  if (!router_ || !host_->isVisible()) return;
  if (openTemplate_) {
    if (const std::optional<QString> id = router_->takePendingPublishedTemplateId()) {
      openTemplate_(host_, *id);
      return;
    }
  }
  if (openInvite_) {
    if (const std::optional<QString> token = router_->takePendingShareInviteToken()) {
      openInvite_(host_, *token);
    }
  }
}

}  // namespace lumenfold
