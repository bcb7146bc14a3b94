/*
 * Publishes templates as shareable cloud documents and keeps the current account's own links in
 * memory, with a copy in the settings. The gateway half turns records into document writes and,
 * when the set of links changes, commits them together with the owner's list of ids. The service
 * half guards those calls, then updates the list, the cache and its listeners. One write runs at a
 * time under busy_, and a counter moved at both its ends tells a refresh that its answer may be
 * stale.
 */
#include "state/sync/published_templates_service.h"

#include <QPointer>
#include <QUuid>

#include "platform/cloud/cloud_error.h"
#include "state/app_state/app_state.h"
#include "state/links/deep_link_service.h"
#include "state/sync/cost_meter.h"

namespace lumenfold {

namespace {

// A missing registry or an "ids" of the wrong type counts as an empty list, and entries that are
// not strings are skipped.
QStringList registryIds(const std::optional<DocumentSnapshot>& doc) {
  QStringList ids;
  if (!doc) return ids;
  const auto it = doc->data.find("ids");
  if (it == doc->data.end() || !it->is_array()) return ids;
  for (const Json& v : *it)
    if (v.is_string()) ids << QString::fromStdString(v.get<std::string>());
  return ids;
}

Json idList(const QStringList& ids) {
  Json out = Json::array();
  for (const QString& id : ids) out.push_back(id.toStdString());
  return out;
}

// A stored document as a record: the server time as UTC text, which the
// record reads as local time; a field of the wrong type refuses the whole.
PublishedTemplate fromDocument(const DocumentSnapshot& doc) {
  Json fields = doc.data;
  fields["id"] = doc.id.toStdString();
  fields.erase("createdAt");
  const auto at = fields.find("updatedAt");
  if (at != fields.end()) {
    const std::optional<CloudTimestamp> stamp = cloud_value::timestampOf(*at);
    *at = stamp ? Json(stamp->toDateTime().toUtc().toIso8601().toStdString()) : Json();
  }
  return PublishedTemplate::fromJson(fields);
}

}  // namespace

// --- CloudPublishedTemplateGateway

QString CloudPublishedTemplateGateway::registryCollection(const QString& uid) {
  return QStringLiteral("users/") + uid + QStringLiteral("/private");
}

// Reads the ids, lets registry build the new document from them and commits it with the other
// writes, so that both land or neither does. An aborted commit goes round again from a fresh read,
// so registry may run several times and must work from the ids it is given. With five attempts,
// four aborts are retried and the fifth reaches the caller; another cloud error is passed on at
// once.
QCoro::Task<> CloudPublishedTemplateGateway::rewriteRegistry(
    QString uid, std::function<Json(QStringList)> registry, std::vector<DocumentWrite> also,
    int writes, bool deletes) {
  const QString collection = registryCollection(uid);
  const QString registryId = QString::fromLatin1(kRegistryId);
  for (int attempt = 1;; ++attempt) {
    const QPointer<CostMeter> meter(&meter_);
    const std::optional<DocumentSnapshot> held = co_await documents_.getDocument(collection, registryId);
    if (meter) meter->addReads(1);
    std::vector<DocumentWrite> batch = also;
    DocumentWrite put{collection, registryId, registry(registryIds(held))};
    // Two publishes at once must not each write back the list without the
    // other's id: the registry must still be as read.
    put.ifVersion = held ? held->version : 0;
    batch.push_back(std::move(put));
    try {
      co_await documents_.commit(batch);
    } catch (const CloudError& e) {
      if (e.code() != QLatin1String("aborted") || attempt >= kRegistryAttempts) throw;
      continue;
    }
    meter_.addWrites(writes);
    if (deletes) meter_.addDeletes();
    co_return;
  }
}

// Writes the whole document and adds its id to the owner's registry, metered as two writes. Both
// times are set by the server, so the record's own updatedAt is not sent. A record without a
// payload stores an empty text.
QCoro::Task<> CloudPublishedTemplateGateway::publish(PublishedTemplate t) {
  const Json document{{"ownerUid", t.ownerUid.toStdString()},
                      {"authorName", t.authorName.toStdString()},
                      {"kind", t.kind.toStdString()},
                      {"name", t.name.toStdString()},
                      {"sourceId", t.sourceId.toStdString()},
                      {"payload", t.payload.value_or(QString()).toStdString()},
                      {"createdAt", cloud_value::serverTimestamp()},
                      {"updatedAt", cloud_value::serverTimestamp()}};
  std::vector<DocumentWrite> also{DocumentWrite{QString::fromLatin1(kCollection), t.id, document}};
  const QString id = t.id;
  // Made apart from the await: GCC 12 frees a function object made inside
  // an awaited call twice.
  QCoro::Task<> writing = rewriteRegistry(
      t.ownerUid,
      [id](QStringList ids) {
        ids.append(id);
        return Json{{"ids", idList(ids)}, {"lastAddedId", id.toStdString()}};
      },
      std::move(also), 2, false);
  co_await writing;
}

// Sends just the fields that may change, and leaves the registry alone because the set of ids
// stays the same.
QCoro::Task<> CloudPublishedTemplateGateway::republish(PublishedTemplate t) {
  const Json fields{{"name", t.name.toStdString()},
                    {"authorName", t.authorName.toStdString()},
                    {"payload", t.payload.value_or(QString()).toStdString()},
                    {"updatedAt", cloud_value::serverTimestamp()}};
  std::vector<DocumentWrite> writes{DocumentWrite{QString::fromLatin1(kCollection), t.id, fields, true}};
  const QPointer<CostMeter> meter(&meter_);
  co_await documents_.commit(writes);
  if (meter) meter->addWrites(1);
}

// Deletes the document and takes its id out of the registry in one commit, metered as one write
// and one delete. An id the registry does not hold leaves its list as it was.
QCoro::Task<> CloudPublishedTemplateGateway::unpublish(QString uid, QString id) {
  DocumentWrite drop{QString::fromLatin1(kCollection), id};
  drop.remove = true;
  std::vector<DocumentWrite> also{std::move(drop)};
  QCoro::Task<> writing = rewriteRegistry(
      uid,
      [id](QStringList ids) {
        ids.removeOne(id);
        return Json{{"ids", idList(ids)}, {"lastRemovedId", id.toStdString()}};
      },
      std::move(also), 1, true);
  co_await writing;
}

// Asks by the owner field, so the result does not depend on the registry's ids. Each document
// found counts as one read: three links add 3, none adds 0.
QCoro::Task<std::vector<PublishedTemplate>> CloudPublishedTemplateGateway::listMine(QString uid) {
  DocumentQuery query;
  query.collection = QString::fromLatin1(kCollection);
  query.where.push_back({QStringLiteral("ownerUid"), DocumentQuery::Filter::Op::Equal, Json(uid.toStdString())});
  const QPointer<CostMeter> meter(&meter_);
  const std::vector<DocumentSnapshot> docs = co_await documents_.query(query);
  if (meter) meter->addReads(qint64(docs.size()));
  std::vector<PublishedTemplate> out;
  for (const DocumentSnapshot& doc : docs) {
    try {
      PublishedTemplate t = fromDocument(doc);
      // The query brings the payloads too; dropping them here keeps up to 900000 bytes a link out
      // of the list and the cache.
      t.payload.reset();
      out.push_back(std::move(t));
    } catch (const Error&) {
      // A document of the wrong shape is no link of ours to show.
    }
  }
  co_return out;
}

QCoro::Task<std::optional<PublishedTemplate>> CloudPublishedTemplateGateway::fetchPublic(QString id) {
  const std::optional<DocumentSnapshot> doc =
      co_await documents_.getDocument(QString::fromLatin1(kCollection), id);
  meter_.addReads(1);
  if (!doc) co_return std::nullopt;
  co_return fromDocument(*doc);
}

// --- PublishedTemplatesService

PublishedTemplatesService::PublishedTemplatesService(AppState& app, PublishedTemplateGateway& gateway,
                                                     UsableUid usableUid, Text currentDisplayName,
                                                     QObject* parent)
    : QObject(parent),
      app_(app),
      gateway_(gateway),
      usableUid_(std::move(usableUid)),
      currentDisplayName_(std::move(currentDisplayName)) {}

PublishedTemplatesService::~PublishedTemplatesService() { dispose(); }

QString PublishedTemplatesService::currentUid() const { return app_.users().uid; }

bool PublishedTemplatesService::ownerAuthed(const QString& uid) const {
  const std::optional<QString> usable = usableUid_ ? usableUid_() : std::nullopt;
  return !uid.isEmpty() && usable && *usable == uid;
}

void PublishedTemplatesService::start() {
  localUid_ = currentUid();
  connect(&app_, &AppState::changed, this, &PublishedTemplatesService::onStateChanged);
  loadIfAuthed(localUid_);
}

void PublishedTemplatesService::resume() { loadIfAuthed(currentUid()); }

// Running loads and writes hold their own share of alive_, so they can still read the flag once
// the service is destroyed, and stop at their next check. The destructor calls this too; a second
// call does nothing.
void PublishedTemplatesService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *alive_ = false;
  disconnect(&app_, nullptr, this, nullptr);
}

void PublishedTemplatesService::onStateChanged() {
  const QString uid = currentUid();
  if (uid == localUid_) return;
  localUid_ = uid;
  resetLocal();
  loadIfAuthed(uid);
}

// Forgetting loadedUid_ lets the same account load again later. busy_ and writes_ stay as they
// are, since a write may still be running and finish will close it.
void PublishedTemplatesService::resetLocal() {
  mine_.clear();
  error_.reset();
  loadedUid_.reset();
  emit changed();
}

void PublishedTemplatesService::loadIfAuthed(const QString& uid) {
  if (disposed_ || uid.isEmpty() || !ownerAuthed(uid) || loadedUid_ == uid) return;
  // Set before the load starts, so a second call during it does not start another. A QCoro task
  // runs at once and goes on after its task object is dropped.
  loadedUid_ = uid;
  [[maybe_unused]] auto run = load(uid);
}

QCoro::Task<> PublishedTemplatesService::load(QString uid) {
  const auto alive = alive_;
  std::optional<QString> kept;
  try {
    kept = co_await app_.getSetting(cacheKey(uid));
  } catch (const std::exception&) {
  }
  if (!*alive || currentUid() != uid) co_return;
  if (kept && !kept->isEmpty()) {
    try {
      const Json list = json::parse(*kept);
      if (!list.is_array()) throw FormatError(QStringLiteral("not a list"));
      // Entries are collected apart, so one bad entry leaves mine_ as it was instead of half
      // filled.
      std::vector<PublishedTemplate> read;
      for (const Json& entry : list) read.push_back(PublishedTemplate::fromJson(entry));
      sortPublished(read);
      mine_ = std::move(read);
      emit changed();
    } catch (const Error&) {
      // An unreadable cache waits for the server's list.
    }
  }
  co_await refresh();
}

// Replaces the list with the server's if the account is still the same when it arrives. A failed
// listing keeps the list in hand and just signals.
QCoro::Task<> PublishedTemplatesService::refresh() {
  const QString uid = currentUid();
  if (uid.isEmpty() || !ownerAuthed(uid)) co_return;
  const auto alive = alive_;
  // An example: a publish moves the count from 0 to 1 as it starts; a refresh begun then notes 1,
  // finds 2 once finish has run, and asks again.
  const quint64 writesBefore = writes_;
  std::vector<PublishedTemplate> list;
  try {
    list = co_await gateway_.listMine(uid);
  } catch (const std::exception&) {
    if (*alive) emit changed();
    co_return;
  }
  if (!*alive || currentUid() != uid) co_return;
  // A publish, update or unpublish ran meanwhile: this list may predate it,
  // and would take back a link just made or bring back one just removed.
  if (writes_ != writesBefore) {
    co_await refresh();
    co_return;
  }
  sortPublished(list);
  mine_ = std::move(list);
  error_.reset();
  co_await writeCache(uid);
  if (*alive) emit changed();
}

// Callers first check that uid is still current, because the list in memory is stored under that
// account's key. The text is built before the wait, so later changes to mine_ do not slip in.
QCoro::Task<> PublishedTemplatesService::writeCache(QString uid) {
  Json list = Json::array();
  for (const PublishedTemplate& t : mine_) list.push_back(t.toJson());
  try {
    co_await app_.setSetting(cacheKey(uid), json::dump(list));
  } catch (const std::exception&) {
    // The cache only spares a round trip at the next start.
  }
}

// Measures UTF-8 bytes, not characters: 900000 bytes pass, while 450001 two-byte characters make
// 900002 and are refused.
bool PublishedTemplatesService::refuseSize(const QString& payload) {
  if (payload.toUtf8().size() <= kMaxPayloadBytes) return false;
  error_ = QString::fromUtf8(kTooLargeText);
  emit changed();
  return true;
}

// Closes a write whether it succeeded or failed. No error given leaves error_ untouched, so the
// success paths clear it themselves, and just when the account is still the same.
void PublishedTemplatesService::finish(std::optional<QString> error) {
  if (error) error_ = std::move(error);
  busy_ = false;
  ++writes_;
  emit changed();
}

QCoro::Task<std::optional<PublishedTemplate>> PublishedTemplatesService::publish(QString kind,
                                                                                 QString name,
                                                                                 QString payload,
                                                                                 QString sourceId) {
  const QString uid = currentUid();
  if (uid.isEmpty() || busy_ || !ownerAuthed(uid)) co_return std::nullopt;
  if (quotaReached()) {
    error_ = QString::fromUtf8(kLimitText);
    emit changed();
    co_return std::nullopt;
  }
  if (refuseSize(payload)) co_return std::nullopt;
  busy_ = true;
  ++writes_;
  emit changed();
  const auto alive = alive_;
  PublishedTemplate record;
  record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  record.ownerUid = uid;
  record.authorName = (currentDisplayName_ ? currentDisplayName_() : std::nullopt).value_or(QString());
  record.kind = kind;
  record.name = name;
  record.sourceId = sourceId;
  record.payload = payload;
  record.updatedAt = Clock::now().toLocal();
  try {
    co_await gateway_.publish(record);
  } catch (const std::exception& e) {
    if (*alive) finish(friendly(e, QStringLiteral("publish")));
    co_return std::nullopt;
  }
  if (!*alive) co_return std::nullopt;
  // The list holds links without payloads, as listMine returns them; the record handed back lacks
  // it too.
  record.payload.reset();
  // The account may have changed while the write ran: the link is then
  // another list's, which its own load brings.
  if (currentUid() == uid) {
    mine_.insert(mine_.begin(), record);
    error_.reset();
    co_await writeCache(uid);
    if (!*alive) co_return std::nullopt;
  }
  finish(std::nullopt);
  co_return record;
}

QCoro::Task<bool> PublishedTemplatesService::republish(QString id, QString name, QString payload) {
  const QString uid = currentUid();
  if (uid.isEmpty() || busy_ || !byId(id) || !ownerAuthed(uid)) co_return false;
  if (refuseSize(payload)) co_return false;
  busy_ = true;
  ++writes_;
  emit changed();
  const auto alive = alive_;
  // Looks the link up anew on each call, since a refresh or a switch of account during the write
  // may replace mine_ and leave an earlier pointer dangling.
  const auto entry = [this, &id]() -> PublishedTemplate* {
    for (PublishedTemplate& t : mine_)
      if (t.id == id) return &t;
    return nullptr;
  };
  PublishedTemplate copy = *entry();
  entry()->name = name;
  entry()->authorName =
      (currentDisplayName_ ? currentDisplayName_() : std::nullopt).value_or(QString());
  copy.name = entry()->name;
  copy.authorName = entry()->authorName;
  copy.payload = payload;
  try {
    co_await gateway_.republish(copy);
  } catch (const std::exception& e) {
    if (*alive) finish(friendly(e, QStringLiteral("update")));
    co_return false;
  }
  if (!*alive) co_return false;
  if (PublishedTemplate* link = entry(); link && currentUid() == uid) {
    link->updatedAt = Clock::now().toLocal();
    sortPublished(mine_);
    error_.reset();
    co_await writeCache(uid);
    if (!*alive) co_return false;
  }
  finish(std::nullopt);
  co_return true;
}

// The id need not be in mine_. The link leaves the list after the cloud commit has succeeded, so a
// failure keeps it in view.
QCoro::Task<bool> PublishedTemplatesService::unpublish(QString id) {
  const QString uid = currentUid();
  if (uid.isEmpty() || busy_ || !ownerAuthed(uid)) co_return false;
  busy_ = true;
  ++writes_;
  emit changed();
  const auto alive = alive_;
  try {
    co_await gateway_.unpublish(uid, id);
  } catch (const std::exception& e) {
    if (*alive) finish(friendly(e, QStringLiteral("unpublish")));
    co_return false;
  }
  if (!*alive) co_return false;
  if (currentUid() == uid) {
    std::erase_if(mine_, [&id](const PublishedTemplate& t) { return t.id == id; });
    error_.reset();
    co_await writeCache(uid);
    if (!*alive) co_return false;
  }
  finish(std::nullopt);
  co_return true;
}

// Removes the links one after another, since each removal rewrites the same registry and parallel
// ones could abort each other. A failure does not stop the rest: if the second of three fails, the
// answer holds its name alone, or its id when it has no name. mine_ and the cache are not updated
// here.
QCoro::Task<QStringList> PublishedTemplatesService::deleteAllOf(QString uid) {
  const auto alive = alive_;
  QCoro::Task<std::vector<PublishedTemplate>> listing = gateway_.listMine(uid);
  const std::vector<PublishedTemplate> links = co_await listing;
  QStringList left;
  for (const PublishedTemplate& link : links) {
    if (!*alive) co_return left;
    try {
      QCoro::Task<> deleting = gateway_.unpublish(uid, link.id);
      co_await deleting;
    } catch (const std::exception&) {
      left.append(link.name.isEmpty() ? link.id : link.name);
    }
  }
  co_return left;
}

QCoro::Task<std::optional<PublishedTemplate>> PublishedTemplatesService::fetchPublic(QString id) {
  // The id becomes a document path: nothing of another shape is read.
  if (!isPublishedId(id)) co_return std::nullopt;
  try {
    // Awaited inside the try, so that a failure of the read, or a document of the wrong shape, is
    // caught here and does not reach the caller.
    co_return co_await gateway_.fetchPublic(id);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

const PublishedTemplate* PublishedTemplatesService::byId(const QString& id) const {
  for (const PublishedTemplate& t : mine_)
    if (t.id == id) return &t;
  return nullptr;
}

const PublishedTemplate* PublishedTemplatesService::bySourceId(const QString& sourceId) const {
  for (const PublishedTemplate& t : mine_)
    if (t.sourceId == sourceId) return &t;
  return nullptr;
}

std::optional<QString> PublishedTemplatesService::publishIdFor(const QString& sourceId) const {
  const PublishedTemplate* t = bySourceId(sourceId);
  return t ? std::optional<QString>(t->id) : std::nullopt;
}

QString PublishedTemplatesService::linkFor(const QString& id) {
  return QStringLiteral("https://") + shareLinkHost() + QStringLiteral("/t/") + id;
}

// Looks for the refusal in the message and the cloud error's code together, so it is found in
// either. Other failures get the connection text, such as "Couldn't publish — check your
// connection."
QString PublishedTemplatesService::friendly(const std::exception& error, const QString& verb) {
  const auto* cloud = dynamic_cast<const CloudError*>(&error);
  const QString text = QString::fromUtf8(error.what()) + (cloud ? u' ' + cloud->code() : QString());
  if (text.contains(QLatin1String("permission-denied"))) {
    return QStringLiteral("The server refused the ") + verb +
           QStringLiteral(" — you may have hit the %1-link limit, or your profile display name may "
                          "have changed. Refresh and try again.")
               .arg(kMaxLinks);
  }
  return QStringLiteral("Couldn't ") + verb + QStringLiteral(" — check your connection.");
}

}  // namespace lumenfold
