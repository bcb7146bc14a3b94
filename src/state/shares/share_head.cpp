/*
 * Holds the rules for a share's members and roles, its JSON form, and the making and checking of
 * invite tokens. An invitee is an ordinary member whose role starts with "invited":
 * `invitedRoleFor` makes that role, and `acceptedRoleFor` turns it into the real one. `toJson` and
 * `fromJson` are a pair, so a field added to one must be added to the other.
 */
#include "state/shares/share_head.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace lumenfold {

std::optional<QString> ShareHead::roleOf(const QString& uid) const {
  for (const auto& [member, role] : members) {
    if (member == uid) return role;
  }
  return std::nullopt;
}

// A known member keeps its place in the list and only the role is replaced; a new one goes to the
// end. This keeps one entry per account, which `roleOf` counts on, as it stops at the first match.
void ShareHead::setRole(const QString& uid, const QString& role) {
  for (auto& [member, held] : members) {
    if (member == uid) {
      held = role;
      return;
    }
  }
  members.emplace_back(uid, role);
}

bool ShareHead::removeMember(const QString& uid) {
  return std::erase_if(members, [&uid](const auto& m) { return m.first == uid; }) > 0;
}

QStringList ShareHead::memberUids() const {
  QStringList out;
  for (const auto& m : members) out.append(m.first);
  std::sort(out.begin(), out.end());
  return out;
}

// No role at all is not an invitation. The bare "invited" names no future role, so
// `acceptedRoleFor` has to choose one by kind.
bool ShareHead::isInvitedRole(const std::optional<QString>& role) {
  return role == u"invited" || role == u"invited:editor" || role == u"invited:viewer";
}

// Anything other than "viewer" becomes an editor invitation.
QString ShareHead::invitedRoleFor(const QString& role) {
  return role == u"viewer" ? QStringLiteral("invited:viewer") : QStringLiteral("invited:editor");
}

// For an "event" share, "invited:editor" gives "editor", while the bare "invited" falls through to
// the kind's default, "viewer".
QString ShareHead::acceptedRoleFor(const QString& kind, const QString& role) {
  if (role == u"invited:editor") return QStringLiteral("editor");
  if (role == u"invited:viewer") return QStringLiteral("viewer");
  return defaultMemberRole(kind);
}

QString ShareHead::defaultMemberRole(const QString& kind) {
  return kind == u"event" ? QStringLiteral("viewer") : QStringLiteral("editor");
}

Json ShareHead::toJson() const {
  Json memberMap = Json::object();
  for (const auto& [uid, role] : members) memberMap[uid.toStdString()] = role.toStdString();
  Json out{{"id", id.toStdString()},
           {"name", name.toStdString()},
           {"ownerUid", ownerUid.toStdString()},
           {"members", std::move(memberMap)},
           {"kind", kind.toStdString()}};
  if (preview) out["preview"] = *preview;
  return out;
}

// A wrong type throws instead of being skipped: a member silently left out would look like someone
// who is not in the share. A missing kind reads as "project", and missing members leave the list
// empty.
ShareHead ShareHead::fromJson(const Json& j) {
  if (!j.is_object()) throw TypeError(QStringLiteral("A share is a map."));
  const Json* id = json::find(j, "id");
  if (!id || !id->is_string()) throw TypeError(QStringLiteral("A share has a text \"id\"."));
  ShareHead head;
  head.id = QString::fromStdString(id->get<std::string>());
  head.name = json::text(j, "name");
  head.ownerUid = json::text(j, "ownerUid");
  head.kind = json::text(j, "kind", QStringLiteral("project"));
  if (const Json* members = json::find(j, "members")) {
    if (!members->is_object()) throw TypeError(QStringLiteral("\"members\" is a map."));
    for (auto it = members->begin(); it != members->end(); ++it) {
      if (!it->is_string()) throw TypeError(QStringLiteral("A member's role is a text."));
      head.members.emplace_back(QString::fromStdString(it.key()),
                                QString::fromStdString(it->get<std::string>()));
    }
  }
  if (const Json* preview = json::find(j, "preview")) {
    if (!preview->is_object()) throw TypeError(QStringLiteral("\"preview\" is a map."));
    head.preview = *preview;
  }
  return head;
}

// Empty texts count as missing, so the label moves on from name to address to the first six
// characters of the uid: "abcdefghij" shows as "abcdef".
QString MemberProfile::label() const {
  if (displayName && !displayName->isEmpty()) return *displayName;
  if (email && !email->isEmpty()) return *email;
  return uid.left(6);
}

QString newInviteToken() {
  // 21 bytes are 168 bits, exactly 28 base64 characters of 6 bits, so no "=" padding appears. The
  // loop writes each byte, which is why the array may start uninitialized.
  QByteArray bytes(21, Qt::Uninitialized);
  QRandomGenerator* secure = QRandomGenerator::system();
  for (char& b : bytes) b = char(secure->bounded(256));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

bool isInviteToken(const QString& token) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{28}$"));
  return shape.match(token).hasMatch();
}

}  // namespace lumenfold
