/*
 * Looks up the nearest scope's cloud session and gives it out only while the account is ready,
 * which is asked anew at each call.
 */
#include "widgets/kit/cloud_session_scope.h"

#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"

namespace lumenfold {

CloudSessionScope::CloudSessionScope(CloudSession& session, QObject* parent)
    : QObject(parent),
      session_(&session),
      shares_(session.shares()),
      accountReady_([auth = &session.auth()] { return auth->accountReady(); }) {}

CloudSessionScope::CloudSessionScope(SharesService& shares, std::function<bool()> accountReady,
                                     QObject* parent)
    : QObject(parent), shares_(shares), accountReady_(std::move(accountReady)) {}

CloudSession* CloudSessionScope::signedInOf(const QWidget* widget) {
  // A scope built from sharing alone has no session, so the answer is null even with a ready
  // account.
  CloudSessionScope* scope = maybeOf(widget);
  return scope && scope->session_ && scope->accountReady() ? scope->session_ : nullptr;
}

}  // namespace lumenfold
