/*
 * Turns share heads, invitations and member look-ups into document reads and writes, and counts
 * their cost on the shared meter. A share lives in one document that holds its members twice: the
 * `members` map gives the roles, and the `memberUids` array is what `myShares` filters on, so a
 * write that adds or removes a member must touch both. One-off lists and the live watch run that
 * same query and turn documents into heads through `headsOf`. Reads, writes and deletes through
 * the document store are counted after the awaited call succeeds, so one that throws is not
 * counted.
 */
#include "state/shares/share_gateways.h"

#include <QPointer>
#include <QDebug>
#include <map>

#include "platform/cloud/cloud_timestamp.h"
#include "state/sync/cost_meter.h"
#include "state/sync/profile_service.h"

namespace lumenfold {
namespace {

const QString kShares = QStringLiteral("shares");
const QString kInvites = QStringLiteral("share_invites");

Json serverTime() { return cloud_value::serverTimestamp(); }

}  // namespace

// `ArrayContains` can match one id inside a list but not a key of the `members` map, which is why
// the ids are also stored as an array. Invitees are in that array too, so a share comes back
// before its invitation is accepted.
DocumentQuery CloudShareGateway::myShares(const QString& uid) {
  DocumentQuery q;
  q.collection = kShares;
  q.where.push_back({QStringLiteral("memberUids"), DocumentQuery::Filter::Op::ArrayContains,
                     Json(uid.toStdString())});
  return q;
}

std::vector<ShareHead> CloudShareGateway::headsOf(const std::vector<DocumentSnapshot>& docs) {
  std::vector<ShareHead> out;
  for (const DocumentSnapshot& doc : docs) {
    // The id is taken from the document itself, since `saveShare` does not store it as a field.
    // `ShareHead::fromJson` throws without a text "id", so it has to be filled in before the
    // parse.
    Json fields = doc.data;
    fields["id"] = doc.id.toStdString();
    out.push_back(ShareHead::fromJson(fields));
  }
  return out;
}

// Named accounts limit the member changes, while name, owner and kind are sent with each save.
// Inviting "c" as "invited:viewer" sets `members.c` to that role and adds "c" to `memberUids`; the
// entries of the other members are not sent.
QCoro::Task<> CloudShareGateway::saveShare(const ShareHead& headArgument,
                                           std::optional<QString> invitedUid,
                                           std::optional<QString> removedUid,
                                           std::optional<QString> changedUid) {
  // The head is copied because the caller's reference may be gone once the coroutine has been
  // suspended.
  const ShareHead head = headArgument;
  Json data{{"name", head.name.toStdString()},
            {"ownerUid", head.ownerUid.toStdString()},
            {"kind", head.kind.toStdString()}};
  // An absent preview is left out of the data instead of being written as null.
  if (head.preview) data["preview"] = *head.preview;
  if (invitedUid) data["lastInvitedUid"] = invitedUid->toStdString();
  data["updatedAt"] = serverTime();
  std::vector<FieldChange> fields;
  Json added = Json::array();
  // Collects the map entry and the array id together. An account without a role in `head` adds
  // neither, so naming an unknown uid as invited changes no member.
  const auto setEntry = [&](const QString& uid) {
    const std::optional<QString> role = head.roleOf(uid);
    if (!role) return;
    fields.push_back({{QStringLiteral("members"), uid}, FieldChange::Kind::Set,
                      Json(role->toStdString())});
    added.push_back(uid.toStdString());
  };
  // With no account named, each member of the head is written, which gives a new share its
  // complete map and array.
  if (!invitedUid && !removedUid && !changedUid) {
    for (const QString& uid : head.memberUids()) setEntry(uid);
  }
  if (invitedUid) setEntry(*invitedUid);
  // A role changed from a list older than the stored one must not bring
  // back a member who left or was removed meanwhile.
  if (changedUid) {
    // The uid is not put in `added` either: a union would list someone again in `memberUids` after
    // they had left, and the share would show up in their query.
    if (const std::optional<QString> role = head.roleOf(*changedUid)) {
      fields.push_back({{QStringLiteral("members"), *changedUid}, FieldChange::Kind::SetIfPresent,
                        Json(role->toStdString())});
    }
  }
  // Both places are cleared. An id left in `memberUids` would keep the share in the removed
  // account's list although it has no role there.
  if (removedUid) {
    fields.push_back({{QStringLiteral("members"), *removedUid}, FieldChange::Kind::Delete, Json()});
    fields.push_back({{QStringLiteral("memberUids")}, FieldChange::Kind::ArrayRemove,
                      Json::array({removedUid->toStdString()})});
  }
  if (!added.empty()) {
    fields.push_back({{QStringLiteral("memberUids")}, FieldChange::Kind::ArrayUnion, added});
  }
  DocumentWrite write{kShares, head.id, std::move(data), true};
  write.fields = std::move(fields);
  const std::vector<DocumentWrite> writes{std::move(write)};
  // The meter may be destroyed while the commit is under way; the QPointer then turns null and the
  // count is skipped.
  const QPointer<CostMeter> meter(&meter_);
  co_await db_.commit(writes);
  if (meter) meter->addWrites(1);
}

QCoro::Task<> CloudShareGateway::deleteShare(const QString& shareIdArgument) {
  const QString shareId = shareIdArgument;
  DocumentWrite drop{kShares, shareId};
  drop.remove = true;
  const std::vector<DocumentWrite> writes{drop};
  const QPointer<CostMeter> meter(&meter_);
  co_await db_.commit(writes);
  if (meter) meter->addDeletes();
}

// `held` is shared because a `std::function` can be copied, and each copy of the handler must work
// on the same map. Being keyed by document id, the map also hands `onList` the shares in id order,
// not in the order of the changes.
std::unique_ptr<ListenerRegistration> CloudShareGateway::watchMyShares(
    const QString& uid, ListHandler onList, DocumentStore::ErrorHandler onError) {
  // The listener hears changes; the list is rebuilt from what it holds.
  auto held = std::make_shared<std::map<QString, DocumentSnapshot>>();
  CostMeter* meter = &meter_;
  return db_.listen(
      myShares(uid),
      [held, meter, onList = std::move(onList)](const QuerySnapshot& snapshot) {
        if (snapshot.fromCache) return;
        // The cost is the number of changed documents, not the size of the rebuilt list: one
        // change among ten shares counts one read.
        meter->addReads(qint64(snapshot.changes.size()));
        for (const DocumentChange& change : snapshot.changes) {
          if (change.type == DocumentChangeType::Removed) {
            held->erase(change.document.id);
          } else {
            (*held)[change.document.id] = change.document;
          }
        }
        std::vector<DocumentSnapshot> docs;
        for (const auto& [id, doc] : *held) docs.push_back(doc);
        // A share without it would read as gone and its records purged:
        // the list stays as it was until the document reads again.
        std::vector<ShareHead> list;
        try {
          list = headsOf(docs);
        } catch (const Error& e) {
          // The change is already in `held`, so the next snapshot tries the whole list again and
          // goes through once the unreadable document has been replaced or removed.
          qWarning("shares: a list holding an unreadable share is passed over: %s", e.what());
          return;
        }
        onList(std::move(list));
      },
      std::move(onError));
}

QCoro::Task<std::vector<ShareHead>> CloudShareGateway::listMyShares(const QString& uidArgument) {
  const QString uid = uidArgument;
  const QPointer<CostMeter> meter(&meter_);
  const std::vector<DocumentSnapshot> docs = co_await db_.query(myShares(uid));
  // An empty result still counts as one read: 0 documents count 1, and 3 documents count 3.
  if (meter) meter->addReads(std::max<qint64>(1, qint64(docs.size())));
  co_return headsOf(docs);
}

// The token is the document's id, so whoever holds it reaches the invitation directly, as
// `ownerOf` does, without a query. The reference parameters are used up before the first
// suspension and need no copies.
QCoro::Task<> CloudShareInviteGateway::create(const QString& token, const QString& shareId,
                                              const QString& ownerUid) {
  Json data{{"shareId", shareId.toStdString()},
            {"ownerUid", ownerUid.toStdString()},
            {"createdAt", serverTime()}};
  std::vector<DocumentWrite> writes;
  writes.push_back(DocumentWrite{kInvites, token, std::move(data)});
  const QPointer<CostMeter> meter(&meter_);
  co_await db_.commit(writes);
  if (meter) meter->addWrites(1);
}

// Differs from `create` by the address and the role, the two fields `listTokens` later uses to
// fill in `email` and `role`.
QCoro::Task<> CloudShareInviteGateway::createEmailInvite(const QString& token,
                                                         const QString& shareId,
                                                         const QString& ownerUid,
                                                         const QString& email,
                                                         const QString& role) {
  Json data{{"shareId", shareId.toStdString()},
            {"ownerUid", ownerUid.toStdString()},
            {"email", email.toStdString()},
            {"role", role.toStdString()},
            {"createdAt", serverTime()}};
  std::vector<DocumentWrite> writes;
  writes.push_back(DocumentWrite{kInvites, token, std::move(data)});
  const QPointer<CostMeter> meter(&meter_);
  co_await db_.commit(writes);
  if (meter) meter->addWrites(1);
}

// Both filters must hold, so the result covers invitations to this share made by this owner.
QCoro::Task<std::vector<ShareInvite>> CloudShareInviteGateway::listTokens(
    const QString& shareIdArgument, const QString& ownerUidArgument) {
  DocumentQuery q;
  q.collection = kInvites;
  q.where.push_back({QStringLiteral("shareId"), DocumentQuery::Filter::Op::Equal,
                     Json(shareIdArgument.toStdString())});
  q.where.push_back({QStringLiteral("ownerUid"), DocumentQuery::Filter::Op::Equal,
                     Json(ownerUidArgument.toStdString())});
  const QPointer<CostMeter> meter(&meter_);
  const std::vector<DocumentSnapshot> docs = co_await db_.query(q);
  if (meter) meter->addReads(std::max<qint64>(1, qint64(docs.size())));
  std::vector<ShareInvite> out;
  for (const DocumentSnapshot& doc : docs) {
    ShareInvite invite;
    invite.token = doc.id;
    // An invitation made by `create` has neither field; its `email` and `role` stay unset, which
    // tells it apart from an e-mail one.
    const auto email = doc.data.find("email");
    if (email != doc.data.end() && email->is_string()) {
      invite.email = QString::fromStdString(email->get<std::string>());
    }
    const auto role = doc.data.find("role");
    if (role != doc.data.end() && role->is_string()) {
      invite.role = QString::fromStdString(role->get<std::string>());
    }
    out.push_back(std::move(invite));
  }
  co_return out;
}

QCoro::Task<> CloudShareInviteGateway::remove(const QString& token) {
  DocumentWrite drop{kInvites, token};
  drop.remove = true;
  const std::vector<DocumentWrite> writes{drop};
  const QPointer<CostMeter> meter(&meter_);
  co_await db_.commit(writes);
  if (meter) meter->addWrites(1);
}

// A missing document and an `ownerUid` that is absent or not text both give none. The read is
// counted before that is known, as a look-up that finds nothing still counts.
QCoro::Task<std::optional<QString>> CloudShareInviteGateway::ownerOf(const QString& tokenArgument) {
  const QString token = tokenArgument;
  const QPointer<CostMeter> meter(&meter_);
  const std::optional<DocumentSnapshot> doc = co_await db_.getDocument(kInvites, token);
  if (meter) meter->addReads(1);
  if (!doc) co_return std::nullopt;
  const auto owner = doc->data.find("ownerUid");
  if (owner == doc->data.end() || !owner->is_string()) co_return std::nullopt;
  co_return QString::fromStdString(owner->get<std::string>());
}

QCoro::Task<std::optional<Json>> CloudMemberProfiles::fetch(const QString& uid) {
  return profiles_.fetch(uid);
}

// Counted before the call, so a look-up that fails is counted as well. `fetch` above passes its
// task straight through and adds nothing to this meter.
QCoro::Task<std::optional<QString>> CloudMemberProfiles::lookupUidByEmail(const QString& emailArgument) {
  const QString email = emailArgument;
  meter_.addReads(1);
  co_return co_await profiles_.lookupUidByEmail(email);
}

}  // namespace lumenfold
