#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cloud/document_store.h"
#include "state/shares/share_head.h"

namespace lumenfold {

class CloudProfileGateway;
class CostMeter;

// Share documents: `shares/<id>`, reached by "memberUids".
class CloudShareGateway {
 public:
  using ListHandler = std::function<void(std::vector<ShareHead>)>;

  CloudShareGateway(CostMeter& meter, DocumentStore& db) : meter_(meter), db_(db) {}

  // Writes only the member entries the save is about (the invited, removed
  // or changed account; every entry when none is named, as for a new
  // share), merged into the stored map, so a save from a list older than
  // the stored share never undoes another change of its members.
  QCoro::Task<> saveShare(const ShareHead& head, std::optional<QString> invitedUid = std::nullopt,
                          std::optional<QString> removedUid = std::nullopt,
                          std::optional<QString> changedUid = std::nullopt);
  QCoro::Task<> deleteShare(const QString& shareId);
  // Server-confirmed lists of the shares whose "memberUids" holds `uid`.
  std::unique_ptr<ListenerRegistration> watchMyShares(const QString& uid, ListHandler onList,
                                                      DocumentStore::ErrorHandler onError);
  QCoro::Task<std::vector<ShareHead>> listMyShares(const QString& uid);

  // The shares of documents; one that cannot be read fails them all.
  static std::vector<ShareHead> headsOf(const std::vector<DocumentSnapshot>& docs);
  static DocumentQuery myShares(const QString& uid);

 private:
  CostMeter& meter_;
  DocumentStore& db_;
};

// Invitations: `share_invites/<token>`, written once and later deleted.
class CloudShareInviteGateway {
 public:
  CloudShareInviteGateway(CostMeter& meter, DocumentStore& db) : meter_(meter), db_(db) {}

  QCoro::Task<> create(const QString& token, const QString& shareId, const QString& ownerUid);
  QCoro::Task<> createEmailInvite(const QString& token, const QString& shareId,
                                  const QString& ownerUid, const QString& email,
                                  const QString& role);
  QCoro::Task<std::vector<ShareInvite>> listTokens(const QString& shareId, const QString& ownerUid);
  QCoro::Task<> remove(const QString& token);
  // Who made the invitation; none when it is gone or not mine to read.
  QCoro::Task<std::optional<QString>> ownerOf(const QString& token);

 private:
  CostMeter& meter_;
  DocumentStore& db_;
};

// Public profiles and who uses an address.
class MemberProfileGateway {
 public:
  virtual ~MemberProfileGateway() = default;
  // The profile's fields, or none when it has no document.
  virtual QCoro::Task<std::optional<Json>> fetch(const QString& uid) = 0;
  virtual QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString& email) = 0;
};

// Members' profiles through the account's profile gateway; a look-up by
// address counts one read.
class CloudMemberProfiles : public MemberProfileGateway {
 public:
  CloudMemberProfiles(CostMeter& meter, CloudProfileGateway& profiles)
      : meter_(meter), profiles_(profiles) {}

  QCoro::Task<std::optional<Json>> fetch(const QString& uid) override;
  QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString& email) override;

 private:
  CostMeter& meter_;
  CloudProfileGateway& profiles_;
};

}  // namespace lumenfold
