/*
 * Turns an invite token into the share it points to, then either describes that share or makes the
 * caller a member. Preview and join go through the same resolve step, which reads the invite first
 * and the share it names second. Preview only reads, while join resolves under a lock within a
 * transaction and hands its changes to Documents as one list of writes.
 */
#include "share_invites.h"

#include <QRegularExpression>
#include <set>

#include "documents.h"
#include "pg.h"
#include "server_error.h"

namespace lumenfold::server {
namespace {

// One answer for every reason a token fails, so a caller cannot tell an unknown token from one
// addressed to somebody else.
ServerError unavailable() {
  return ServerError("not-found", QStringLiteral("This invite link is no longer available."));
}

// The table name is joined into the SQL because an identifier cannot be a bound parameter, so pass
// only constants from the code here. A row marked removed counts as absent.
std::optional<Json> stored(PgConnection& db, const char* table, const char* parent,
                           const QString& id) {
  const PgResult r = db.exec((QByteArray("SELECT data::text FROM ") + table +
                              " WHERE parent = $1 AND id = $2 AND NOT removed")
                                 .constData(),
                             {param(QByteArray(parent)), param(id)});
  if (r.rows() == 0) return std::nullopt;
  return Json::parse(r.bytes(0, 0).toStdString());
}

// A missing key and a value that is not a string both give an empty string, which callers treat as
// "not set".
QString text(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

}  // namespace

// The set fixes the order whatever the input: members "b" and "a" give ["a","b"], and no members
// give an empty array.
Json memberUidsOf(const Json& members) {
  std::set<std::string> uids;
  for (auto it = members.begin(); it != members.end(); ++it) uids.insert(it.key());
  return Json(uids);
}

bool isInviteToken(const QString& token) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{28}$"));
  return shape.match(token).hasMatch();
}

ShareInvites::Resolved ShareInvites::resolve(const AccountUser& user, const QString& token) {
  // Tested before any query, so a malformed token costs no database work.
  if (!isInviteToken(token)) throw unavailable();
  const std::optional<Json> invite = stored(db_, "docs_share_invites", "share_invites", token);
  if (!invite || !invite->is_object()) throw unavailable();
  const QString shareId = text(*invite, "shareId");
  if (shareId.isEmpty()) throw unavailable();
  // An e-mail invitation is for its address only.
  if (invite->contains("email") && text(*invite, "email") != normalizedEmail(user.email)) {
    // The stored address is compared as it stands with the caller's normalized one, so it matches
    // only if it was stored in normalized form.
    throw unavailable();
  }
  const std::optional<Json> share = stored(db_, "docs_shares", "shares", shareId);
  // The share can be gone while its invite remains. Requiring an object here lets join look
  // members up by uid.
  if (!share || !share->is_object() || !share->contains("members") ||
      !(*share)["members"].is_object()) {
    throw unavailable();
  }
  return {shareId, *invite, *share};
}

Json ShareInvites::preview(const AccountUser& user, const QString& token) {
  const Resolved r = resolve(user, token);
  // A share without a "kind" is shown as "project".
  Json out{{"shareId", r.shareId.toStdString()},
           {"name", text(r.share, "name").toStdString()},
           {"kind", (text(r.share, "kind").isEmpty() ? QStringLiteral("project")
                                                      : text(r.share, "kind"))
                        .toStdString()}};
  const PgResult owner = db_.exec("SELECT display_name FROM accounts WHERE uid = $1",
                                  {param(text(r.share, "ownerUid"))});
  // The key is left out, not sent empty, when the owner has no account row or no display name.
  if (owner.rows() > 0 && !owner.text(0, 0).isEmpty()) {
    out["ownerName"] = owner.text(0, 0).toStdString();
  }
  return out;
}

Json ShareInvites::join(const AccountUser& user, const QString& token) {
  // An e-mail invitation is matched by address, which proves nothing until the caller has shown
  // the address is theirs.
  if (!user.emailVerified) {
    throw ServerError("permission-denied", "Verify your e-mail address before joining a share.");
  }
  return inTransaction(db_, [&] {
    // The same lock as every writer of share documents takes: the members
    // read here are still the members when the write lands.
    db_.exec("SELECT pg_advisory_xact_lock(hashtextextended('shares', 0))");
    // Resolving before the lock could count stale members. With 19 members and two callers at
    // once, the second must see 20 and be refused.
    const Resolved r = resolve(user, token);
    Json share = r.share;
    Json& members = share["members"];
    const std::string uid = user.uid.toStdString();
    const QString kind = text(share, "kind");
    // Three cases follow: an "invited" value is a pending member, an empty one a newcomer, and
    // anything else a member whose role stays as it is.
    const QString present = members.contains(uid) && members[uid].is_string()
                                ? QString::fromStdString(members[uid].get<std::string>())
                                : QString();
    QString role;
    if (present.startsWith(QLatin1String("invited"))) {
      // The role comes from the pending entry, not the invite. A bare "invited" falls back to the
      // kind: viewer for an event, editor otherwise. No limit applies, as the entry is already
      // counted among the members.
      role = present == QLatin1String("invited:viewer")   ? QStringLiteral("viewer")
             : present == QLatin1String("invited:editor") ? QStringLiteral("editor")
             : kind == QLatin1String("event")             ? QStringLiteral("viewer")
                                                          : QStringLiteral("editor");
    } else if (present.isEmpty()) {
      if (int(members.size()) >= kMaxMembers) {
        throw ServerError("share-full", QStringLiteral("This share is full (20 members)."));
      }
      // Only these two roles are taken from the invite; any other value gives the default for the
      // kind.
      const QString invited = text(r.invite, "role");
      role = invited == QLatin1String("viewer") || invited == QLatin1String("editor") ? invited
             : kind == QLatin1String("event") ? QStringLiteral("viewer")
                                              : QStringLiteral("editor");
    }
    std::vector<Write> writes;
    // An empty role means the caller already belongs, so joining again leaves the share unwritten
    // and still returns its id.
    if (!role.isEmpty()) {
      members[uid] = role.toStdString();
      // Derived from members, so it has to change in the same write.
      share["memberUids"] = memberUidsOf(members);
      share["updatedAt"] = Json{{"$serverTimestamp", true}};
      writes.push_back({CollectionPath::parse(QStringLiteral("shares")), r.shareId, share});
    }
    // An e-mail invitation is used up; a link stays until it is reset.
    if (r.invite.contains("email")) {
      // This happens for an existing member too, in the same list as any membership change.
      Write used{CollectionPath::parse(QStringLiteral("share_invites")), token, Json::object()};
      used.remove = true;
      writes.push_back(std::move(used));
    }
    documents_.applyWrites(std::nullopt, writes);
    return Json{{"shareId", r.shareId.toStdString()}};
  });
}

}  // namespace lumenfold::server
