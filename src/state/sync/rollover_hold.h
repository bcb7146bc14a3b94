#pragma once

#include <QObject>
#include <QString>

namespace lumenfold {

class AppState;
class AuthService;
class FirestoreSyncService;

// Keeps the daily rollover from moving tasks while a signed-in account's
// records may still be on their way from the cloud: a pass made then would
// move tasks that the cloud already moved, or completed, elsewhere. Once
// the hold lifts, or the first sync completes, one pass catches up.
class RolloverHold : public QObject {
  Q_OBJECT

 public:
  // Without a cloud (no auth or sync) nothing is ever held.
  RolloverHold(AppState& app, AuthService* auth, FirestoreSyncService* sync,
               QObject* parent = nullptr);

  // Whether the rollover must wait now.
  bool held() const;
  // Hands the hold to the model; the rollover consults it from now on.
  void install();
  // Starts following the sync engine and the account.
  void listen();
  // Runs one pass when the hold has just lifted or the first sync has
  // just completed, and nothing holds it now.
  void reconcile();

 private:
  bool completedSync() const;
  bool offline() const;

  AppState& app_;
  AuthService* auth_;
  FirestoreSyncService* sync_;
  bool startedOffDefault_;
  bool authEventSeen_ = false;
  bool lastHold_ = false;
  bool hadCompletedSync_ = false;
};

}  // namespace lumenfold
