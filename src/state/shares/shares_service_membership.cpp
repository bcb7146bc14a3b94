/*
 * Changes who belongs to a share and in which role. Most operations edit the listed ShareHead in
 * place, save it, then write the cache, and put the former role back if that fails; deleting
 * touches nothing local until the server has agreed. The optional arguments of saveShare name the
 * account concerned: the second is one being added, the third one being removed, the fourth one
 * whose role changes. Refusals are checked before `busy_` is taken and mostly answer false without
 * a text.
 */
#include "state/app_state/app_state.h"
#include "state/shares/shares_service.h"
#include "state/sync/firestore_sync_service.h"

namespace lumenfold {

// Resolves the address to an account id and leaves the rest to addMember. The lookup doesn't take
// `busy_`; ownership and `busy_` are checked only in addMember, after the lookup's await.
QCoro::Task<bool> SharesService::addMemberByEmail(QString shareId, QString email,
                                                  std::optional<QString> role) {
  const QString address = email.trimmed().toLower();
  if (address.isEmpty()) co_return false;
  const auto alive = alive_;
  std::optional<QString> found;
  try {
    found = co_await deps_.profiles.lookupUidByEmail(address);
  } catch (const std::exception&) {
    if (*alive) setError(QStringLiteral("Couldn't look up that email — check your connection."));
    co_return false;
  }
  if (!*alive) co_return false;
  if (!found) {
    setError(QStringLiteral("No account uses that email address."));
    co_return false;
  }
  if (*found == myUid()) {
    setError(QStringLiteral("That's your own email address."));
    co_return false;
  }
  // addMember would refuse this too, but without a text. People with an unanswered invitation have
  // a role as well, so they also count as members here.
  if (const SharePtr share = shareById(shareId); share && share->roleOf(*found)) {
    setError(QStringLiteral("They're already a member of this share."));
    co_return false;
  }
  co_return co_await addMember(shareId, *found, role);
}

// Adds the account as invited, not as a full member; it becomes one when it answers through
// answerInvite. It handles `busy_` itself instead of using guarded, since the error text depends
// on the failure's code.
QCoro::Task<bool> SharesService::addMember(QString shareId, QString uidArgument,
                                           std::optional<QString> role) {
  const SharePtr share = ownedShare(shareId);
  const QString uid = uidArgument.trimmed();
  if (!share || busy_ || uid.isEmpty() || share->roleOf(uid)) co_return false;
  // An id of 19 characters is refused here without a request; one of 20 goes through.
  if (uid.size() < 20) {
    setError(QStringLiteral("Couldn't resolve that account."));
    co_return false;
  }
  const auto alive = alive_;
  busy_ = true;
  notify();
  // Set before the save, because saveShare is given this very head. Without a role it stores plain
  // "invited", and answerInvite later works out the real role from that and the share's kind.
  share->setRole(uid, role ? ShareHead::invitedRoleFor(*role) : QStringLiteral("invited"));
  QString failure;
  try {
    co_await deps_.shares.saveShare(*share, uid);
    if (!*alive) co_return false;
    error_.reset();
    co_await writeCache();
  } catch (const CloudError& e) {
    // An empty `failure` stands for success. The space in between keeps this text from being
    // empty, whatever the error holds.
    failure = e.code() + u' ' + e.text();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!*alive) co_return false;
  const bool ok = failure.isEmpty();
  if (!ok) {
    // Takes back the role set before the save, so the list doesn't show someone who wasn't added.
    share->removeMember(uid);
    error_ = failure.contains(u"permission-denied")
                 ? QStringLiteral("They only accept invitations from friends — ask them to add "
                                  "your email to their friends list first.")
                 : QStringLiteral("Couldn't add that member — check your connection.");
  }
  busy_ = false;
  notify();
  co_return ok;
}

// Accepts only "editor" and "viewer", and leaves the owner's own role alone.
QCoro::Task<bool> SharesService::setMemberRole(QString shareId, QString uid, QString role) {
  const SharePtr share = ownedShare(shareId);
  if (!share || uid == share->ownerUid || busy_ || (role != u"editor" && role != u"viewer")) {
    co_return false;
  }
  const std::optional<QString> present = share->roleOf(uid);
  if (!present) co_return false;
  // Someone who hasn't answered yet stays invited: choosing "viewer" for them stores the invited
  // form of viewer, not "viewer" itself, which would make them a member without their consent.
  const QString next = ShareHead::isInvitedRole(present) ? ShareHead::invitedRoleFor(role) : role;
  // Nothing to change counts as success and costs no write.
  if (next == *present) co_return true;
  auto running = guarded<bool>(
      [this, share, uid, next]() -> QCoro::Task<bool> {
        share->setRole(uid, next);
        co_await deps_.shares.saveShare(*share, std::nullopt, std::nullopt, uid);
        error_.reset();
        co_await writeCache();
        co_return true;
      },
      QStringLiteral("Couldn't change that role — check your connection."), false,
      [share, uid, present] { share->setRole(uid, *present); });
  co_return co_await std::move(running);
}

// Also withdraws an unanswered invitation, since an invited account has a role too. The former
// role is read before the change, for the revert to put back.
QCoro::Task<bool> SharesService::removeMember(QString shareId, QString uid) {
  const SharePtr share = ownedShare(shareId);
  if (!share || uid == share->ownerUid || busy_) co_return false;
  const std::optional<QString> present = share->roleOf(uid);
  if (!present) co_return false;
  auto running = guarded<bool>(
      [this, share, uid]() -> QCoro::Task<bool> {
        share->removeMember(uid);
        co_await deps_.shares.saveShare(*share, std::nullopt, uid);
        // Claims and assignments are cleared only after the server has taken the removal: the
        // revert restores the role but couldn't bring these back.
        deps_.app.scrubTaskClaims(share->id, uid);
        deps_.app.scrubGoalAssignments(share->id, uid);
        startSync();
        error_.reset();
        co_await writeCache();
        co_return true;
      },
      QStringLiteral("Couldn't remove that member — check your connection."), false,
      [share, uid, present] { share->setRole(uid, *present); });
  co_return co_await std::move(running);
}

// The owner can't leave and has to delete the share instead.
QCoro::Task<bool> SharesService::leaveShare(QString shareId) {
  const SharePtr share = shareById(shareId);
  const QString me = myUid();
  if (!share || me.isEmpty() || share->ownerUid == me || busy_) co_return false;
  const std::optional<QString> present = share->roleOf(me);
  if (!present) co_return false;
  auto running = guarded<bool>(
      [this, share, me]() -> QCoro::Task<bool> {
        share->removeMember(me);
        // The share stays listed until this succeeds, so after a failed save the revert only has
        // to restore the role.
        co_await deps_.shares.saveShare(*share, std::nullopt, me);
        dropShare(share->id);
        error_.reset();
        co_await writeCache();
        installCollections();
        // Comes last, once the share is off the list and the collections have been installed anew;
        // a failed save never gets as far as removing local records.
        co_await purgeLocal(share->id);
        co_return true;
      },
      QStringLiteral("Couldn't leave the share — check your connection."), false,
      [share, me, present] { share->setRole(me, *present); });
  co_return co_await std::move(running);
}

// Has no revert, because nothing local changes before the server has deleted the share.
QCoro::Task<bool> SharesService::deleteShare(QString shareId) {
  const SharePtr share = ownedShare(shareId);
  if (!share || busy_) co_return false;
  const QString me = myUid();
  auto running = guarded<bool>(
      [this, share, me]() -> QCoro::Task<bool> {
        // Best effort: the share's invitations go first.
        try {
          // Takes link tokens and e-mail invitations alike. The first failure ends the loop, the
          // remaining invitations stay, and the share is deleted all the same.
          for (const ShareInvite& invite : co_await deps_.invites.listTokens(share->id, me)) {
            co_await deps_.invites.remove(invite.token);
          }
        } catch (const std::exception&) {
        }
        co_await deps_.shares.deleteShare(share->id);
        dropShare(share->id);
        error_.reset();
        co_await writeCache();
        installCollections();
        co_await purgeLocal(share->id);
        co_return true;
      },
      QStringLiteral("Couldn't delete the share — check your connection."), false);
  co_return co_await std::move(running);
}

// Serves both acceptInvite and declineInvite. Only an invited role can be answered, so a second
// answer after a successful one returns false.
QCoro::Task<bool> SharesService::answerInvite(QString shareId, bool accept) {
  const SharePtr share = shareById(shareId);
  const QString me = myUid();
  if (!share || me.isEmpty() || busy_) co_return false;
  const std::optional<QString> present = share->roleOf(me);
  if (!ShareHead::isInvitedRole(present)) co_return false;
  auto running = guarded<bool>(
      [this, share, me, accept, present]() -> QCoro::Task<bool> {
        if (accept) {
          share->setRole(me, ShareHead::acceptedRoleFor(share->kind, *present));
          co_await deps_.shares.saveShare(*share, std::nullopt, std::nullopt, me);
          error_.reset();
          co_await writeCache();
          installCollections();
          // The cursors are cleared before the sync starts, so that the run doesn't carry on from
          // ones left by an earlier membership.
          co_await deps_.sync.clearShareCursors(share->id);
          startSync();
        } else {
          // Declining takes the same steps as leaveShare, except that no local records are purged.
          share->removeMember(me);
          co_await deps_.shares.saveShare(*share, std::nullopt, me);
          dropShare(share->id);
          error_.reset();
          co_await writeCache();
          installCollections();
        }
        co_return true;
      },
      QStringLiteral("Couldn't answer the invitation — check your connection."), false,
      [this, share, me, present, accept] {
        share->setRole(me, present.value_or(QStringLiteral("invited")));
        // A failed save leaves the share listed, and adding it again would list it twice. It is
        // missing only if a step after dropShare failed, such as writing the cache.
        if (!accept && !index_.contains(share->id)) {
          std::vector<SharePtr> list = list_;
          list.push_back(share);
          replaceList(std::move(list));
        }
      });
  co_return co_await std::move(running);
}

}  // namespace lumenfold
