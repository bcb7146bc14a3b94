#pragma once

#include <chrono>

#include "state/app_state/app_state_context.h"

namespace lumenfold {

// Local profiles and the daily rollover. Switching, linking, deleting and
// clearing profiles reload the stores, so they belong to the model itself.
class AppStateProfiles : public virtual AppStateContext {
 public:
  std::shared_ptr<AppUser> currentUser() const { return core_.users.currentUser(); }
  std::shared_ptr<AppUser> createUser(const QString& name) { return core_.users.createUser(name); }
  void renameUser(AppUser& user, const QString& name) { core_.users.renameUser(user, name); }
  void signOutLocalCleanup() { selection_.clear(); }
  bool hasAnyRecords() const;
  TouchList allRecordsLiveAndDead() const;

  void startDailyRollover();
  void rolloverIncompleteAssignments();
  // Rebuilds the local readings of event starts when the UTC offset moved.
  bool rebaseTimezoneIfChanged();
  void rebaseTimezone();
  // The UTC offset last seen, so a change of zone can be noticed.
  std::chrono::seconds timeZoneOffset() const { return timeZoneOffset_; }

 protected:
  AppStateProfiles();

 private:
  std::chrono::seconds timeZoneOffset_;
};

}  // namespace lumenfold
