#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "util/json.h"

namespace lumenfold {

// One share as the client knows it: the head document of a shared record
// tree, with every member (invitees and the owner included) and its role.
struct ShareHead {
  QString id;
  QString name;
  QString ownerUid;
  // "project", "task", "event" or "chapter".
  QString kind = QStringLiteral("project");
  std::optional<Json> preview;
  // Account id to role, in insertion order.
  std::vector<std::pair<QString, QString>> members;

  std::optional<QString> roleOf(const QString& uid) const;
  void setRole(const QString& uid, const QString& role);
  // Answers whether there was an entry.
  bool removeMember(const QString& uid);
  bool isInvited(const QString& uid) const { return isInvitedRole(roleOf(uid)); }
  // Sorted by code unit.
  QStringList memberUids() const;

  static bool isInvitedRole(const std::optional<QString>& role);
  static QString invitedRoleFor(const QString& role);
  static QString acceptedRoleFor(const QString& kind, const QString& role);
  static QString defaultMemberRole(const QString& kind);

  Json toJson() const;
  // Throws FormatError for a value of the wrong type.
  static ShareHead fromJson(const Json& json);
};

// A member's public profile as the sharing screens show it.
struct MemberProfile {
  QString uid;
  std::optional<QString> displayName;
  std::optional<QString> email;
  std::optional<QByteArray> photo;

  QString label() const;
};

// A listed invitation: an e-mail one has its address and role.
struct ShareInvite {
  std::optional<QString> email;
  std::optional<QString> role;
  QString token;
};

// What the invite web API answered.
struct InviteResponse {
  int status = 0;
  QByteArray body;
};

// The preview of an invite link.
struct InvitePreview {
  QString kind;
  QString name;
  QString ownerName;
  QString shareId;
};

// 21 bytes from a secure source as 28 characters of URL-safe base64.
QString newInviteToken();
// Exactly the shape `newInviteToken` makes; anything else is refused
// before a request.
bool isInviteToken(const QString& token);

}  // namespace lumenfold
