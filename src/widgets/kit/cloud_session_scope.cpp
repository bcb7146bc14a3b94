#include "widgets/kit/cloud_session_scope.h"

#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"

namespace lumenfold {

CloudSession* CloudSessionScope::signedInOf(const QWidget* widget) {
  CloudSession* session = sessionOf(widget);
  return session && session->auth().accountReady() ? session : nullptr;
}

}  // namespace lumenfold
