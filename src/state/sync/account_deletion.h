#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>

namespace lumenfold {

class AppState;
class CloudSession;

// Removes the signed-in account and everything the cloud keeps for it.
// Cloud work is held from before `preStep` (the re-authentication) until
// the services are reset, so nothing is written back meanwhile. The server
// removes the account's documents, owned shares and published templates
// in the one transaction that deletes the account. Fails with "No
// signed-in account to delete." when signed out, with `preStep`'s error
// before anything is touched, and with a text naming what is left when the
// credentials, a published template or an owned share could not be
// removed (the account then stays).
QCoro::Task<> deleteAccountAndCloudData(std::function<QCoro::Task<>()> preStep,
                                        CloudSession& session);

// The settings an account leaves on this device: its cached shares,
// published links and profile, and the provider calendars' credentials.
QStringList accountSettingPrefixes(const QString& uid);

// After the account is gone and the user keeps the plans: other people's
// shared records leave, the account's settings go, the selection clears.
QCoro::Task<> keepLocalDataAfterDeletion(CloudSession& session, AppState& app, QString uid);

}  // namespace lumenfold
