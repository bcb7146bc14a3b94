#pragma once

#include <QObject>

namespace lumenfold {

enum class FirestoreSyncStatus { Idle, Syncing, Degraded, Offline };

// What the views show of the cloud side: whether a verified account is
// signed in, and how the sync engine is doing. The cloud session provides
// it; `changed` fires whenever the sync engine or the profile notifies.
class SyncStatusSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual bool accountReady() const = 0;
  virtual FirestoreSyncStatus syncStatus() const = 0;
  // Whether the sync engine has finished a cycle for the current profile.
  virtual bool hasCompletedSync() const { return true; }

 signals:
  void changed();
};

}  // namespace lumenfold
