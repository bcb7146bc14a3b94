#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "accounts.h"

namespace lumenfold::server {

class Documents;
class PgConnection;
using Json = nlohmann::json;

// The invite API: a token of share_invites resolved by the server, so that
// nobody reads another owner's invitations. A token that is malformed,
// unknown, reset, or addressed to another e-mail address is "not-found".
class ShareInvites {
 public:
  ShareInvites(PgConnection& db, Documents& documents) : db_(db), documents_(documents) {}

  // {"shareId", "name", "kind", "ownerName" when the owner has one}.
  Json preview(const AccountUser& user, const QString& token);
  // Makes the caller a member ({"shareId"}); "share-full" at 20 members.
  Json join(const AccountUser& user, const QString& token);

  static constexpr int kMaxMembers = 20;

 private:
  struct Resolved {
    QString shareId;
    Json invite;
    Json share;
  };
  Resolved resolve(const AccountUser& user, const QString& token);

  PgConnection& db_;
  Documents& documents_;
};

// 28 characters of the URL-safe base64 alphabet.
bool isInviteToken(const QString& token);

// A share head's `memberUids`: the keys of its `members`, sorted.
Json memberUidsOf(const Json& members);

}  // namespace lumenfold::server
