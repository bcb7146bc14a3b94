/*
 * Builds one inbox from pending share invitations and cloud announcements, and remembers per
 * account which entries have been seen. Start, resume and a change of uid lead to loadIfAuthed,
 * which runs load once the account is usable; load restores the seen ids from the settings and
 * then has refreshMessages fetch through the gateway. The list is not stored: items() rebuilds it
 * from the shares service and messages_, and unreadCount and markAllSeen compare its ids with
 * seen_. After their waits, load and refreshMessages check alive_ and the uid, so a late answer
 * cannot touch a disposed service or another account.
 */
#include "state/sync/inbox_service.h"


#include "platform/cloud/document_store.h"
#include "state/app_state/app_state.h"
#include "state/shares/shares_service.h"
#include "state/sync/cost_meter.h"
#include "util/error.h"

namespace lumenfold {
namespace {

// A missing or null field gives no value. Another type throws, which fails the whole fetch rather
// than one announcement.
std::optional<QString> textField(const Json& data, const char* key) {
  const auto it = data.find(key);
  if (it == data.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Error(QStringLiteral("An announcement's \"") + key + QStringLiteral("\" is not text."));
  return QString::fromStdString(it->get<std::string>());
}

QString quoted(const QString& name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

}  // namespace

QCoro::Task<std::vector<BroadcastMessage>> CloudBroadcastGateway::fetch() {
  DocumentQuery query;
  query.collection = QStringLiteral("broadcasts");
  query.orderBy = QStringLiteral("createdAt");
  query.descending = true;
  query.limit = kLimit;
  QCoro::Task<std::vector<DocumentSnapshot>> reading = db_.query(query);
  // Taken before the wait, because the meter may be gone when the query answers and a member
  // should not be needed to find that out.
  const QPointer<CostMeter> meter(&meter_);
  const std::vector<DocumentSnapshot> docs = co_await reading;
  if (meter) meter->addReads(qint64(docs.size()));
  std::vector<BroadcastMessage> out;
  for (const DocumentSnapshot& doc : docs) {
    // The default title stands in for a missing or null one only; a title that is an empty text
    // stays empty.
    out.push_back(BroadcastMessage{doc.id, textField(doc.data, "title").value_or(QStringLiteral("Announcement")),
                                   textField(doc.data, "body")});
  }
  co_return out;
}

InboxService::InboxService(AppState& app, SharesService& shares, CloudBroadcastGateway& gateway,
                           UsableUid usableUid, QObject* parent)
    : QObject(parent), app_(&app), shares_(&shares), gateway_(gateway), usableUid_(std::move(usableUid)) {}

InboxService::~InboxService() { dispose(); }

QString InboxService::currentUid() const { return app_ ? app_->users().uid : QString(); }

// False while no account is usable: an empty optional never equals a uid, and an unset usableUid_
// is not called.
bool InboxService::ownerAuthed(const QString& uid) const {
  return !uid.isEmpty() && usableUid_ && usableUid_() == uid;
}

// uid_ is recorded before connecting, so a state change that leaves the account alone does not
// trigger a reset.
void InboxService::start() {
  uid_ = currentUid();
  connect(app_, &AppState::changed, this, &InboxService::onStateChanged);
  connect(shares_, &SharesService::changed, this, &InboxService::changed);
  loadIfAuthed(uid_);
}

// Picks up an account that was not yet usable at start; does nothing if its load has already
// begun.
void InboxService::resume() { loadIfAuthed(currentUid()); }

void InboxService::resetLocal() {
  messages_.clear();
  seen_.clear();
  // Without this, returning to the same account would be taken as already loaded.
  loadedUid_.reset();
  emit changed();
}

// The destructor calls this as well, hence the guard against a second run. Coroutines still
// waiting hold their own reference to the flag behind alive_ and stop when they see it false.
void InboxService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *alive_ = false;
  if (app_) disconnect(app_, nullptr, this, nullptr);
  if (shares_) disconnect(shares_, nullptr, this, nullptr);
}

void InboxService::onStateChanged() {
  const QString uid = currentUid();
  if (uid == uid_) return;
  uid_ = uid;
  resetLocal();
  loadIfAuthed(uid_);
}

void InboxService::loadIfAuthed(const QString& uid) {
  if (uid.isEmpty() || !ownerAuthed(uid) || loadedUid_ == uid) return;
  // Set before the load starts, so another call during the wait does not start a second one.
  loadedUid_ = uid;
  [[maybe_unused]] QCoro::Task<> loading = load(uid);
}

// The uid is taken by value, since the caller passes uid_, which may change while this coroutine
// waits.
QCoro::Task<> InboxService::load(QString uid) {
  const auto alive = alive_;
  QCoro::Task<std::optional<QString>> reading = app_->getSetting(seenKey(uid));
  const std::optional<QString> stored = co_await reading;
  // alive must be tested first, because currentUid() reads members of this object.
  if (!*alive || currentUid() != uid) co_return;
  if (stored && !stored->isEmpty()) {
    try {
      const Json list = Json::parse(stored->toStdString());
      // One entry that is not text rejects the whole stored list and leaves seen_ as it is.
      if (list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& v) { return v.is_string(); })) {
        seen_.clear();
        for (const Json& id : list) {
          const QString text = QString::fromStdString(id.get<std::string>());
          if (!seen_.contains(text)) seen_.append(text);
        }
        emit changed();
      }
    } catch (const Json::exception&) {
      // Replaced by the next markAllSeen.
    }
  }
  // Runs whether or not a usable list was stored; the announcements do not depend on it.
  co_await refreshMessages();
}

QCoro::Task<> InboxService::refreshMessages() {
  const QString uid = currentUid();
  if (uid.isEmpty() || !ownerAuthed(uid)) co_return;
  const auto alive = alive_;
  std::vector<BroadcastMessage> fetched;
  try {
    QCoro::Task<std::vector<BroadcastMessage>> fetching = gateway_.fetch();
    fetched = co_await fetching;
  } catch (const std::exception&) {
    // The announcements fetched earlier stay in place.
    co_return;
  }
  if (!*alive || currentUid() != uid) co_return;
  messages_ = std::move(fetched);
  emit changed();
}

std::vector<InboxItem> InboxService::items() const {
  std::vector<InboxItem> out;
  if (shares_) {
    for (const SharesService::SharePtr& share : shares_->pendingInvites()) {
      // The prefixes keep the two sources apart in seen_: share "7" becomes "invite:7" and
      // announcement "7" becomes "msg:7".
      InboxItem item{QStringLiteral("invite:") + share->id, InboxItemKind::shareInvite, {}, {}, share->id};
      if (share->kind == u"task") {
        item.title = QStringLiteral("Task invitation: ") + quoted(share->name);
        item.subtitle = QStringLiteral("Accept to start seeing it, or decline.");
      } else if (share->kind == u"event") {
        item.title = QStringLiteral("Event invitation: ") + quoted(share->name);
        item.subtitle = QStringLiteral("Tap to see it on your schedule, or answer here.");
      } else {
        item.title = QStringLiteral("Project invitation: ") + quoted(share->name);
        item.subtitle = QStringLiteral("Accept to start seeing it, or decline.");
      }
      out.push_back(std::move(item));
    }
  }
  for (const BroadcastMessage& message : messages_) {
    out.push_back(InboxItem{QStringLiteral("msg:") + message.id, InboxItemKind::message, message.title,
                            message.body, std::nullopt});
  }
  return out;
}

int InboxService::unreadCount() const {
  int count = 0;
  for (const InboxItem& item : items()) count += seen_.contains(item.id) ? 0 : 1;
  return count;
}

QCoro::Task<> InboxService::markAllSeen() {
  const QString uid = currentUid();
  if (uid.isEmpty() || !app_) co_return;
  bool added = false;
  for (const InboxItem& item : items()) {
    if (seen_.contains(item.id)) continue;
    seen_.append(item.id);
    added = true;
  }
  if (!added) co_return;
  // New ids are appended, so the front holds the oldest: with 203 ids, mid(3) drops the first
  // three and keeps 200.
  if (seen_.size() > kMaxSeen) seen_ = seen_.mid(seen_.size() - kMaxSeen);
  // Emitted before the write, so the unread count updates without waiting for the settings.
  emit changed();
  Json list = Json::array();
  for (const QString& id : seen_) list.push_back(id.toStdString());
  QCoro::Task<> writing = app_->setSetting(seenKey(uid), QString::fromStdString(list.dump()));
  co_await writing;
}

}  // namespace lumenfold
