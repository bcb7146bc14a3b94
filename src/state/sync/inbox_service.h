#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumenfold {

class AppState;
class CostMeter;
class DocumentStore;
class SharesService;

// One announcement of the "broadcasts" collection.
struct BroadcastMessage {
  QString id;
  QString title;
  std::optional<QString> body;

  bool operator==(const BroadcastMessage&) const = default;
};

// Reads the announcements: the 20 newest by "createdAt". The operator
// writes them outside the application; every signed-in user reads them.
class CloudBroadcastGateway {
 public:
  static constexpr int kLimit = 20;

  CloudBroadcastGateway(CostMeter& meter, DocumentStore& db) : meter_(meter), db_(db) {}
  virtual ~CloudBroadcastGateway() = default;

  // Fails on a "title" or "body" that is present but not text.
  virtual QCoro::Task<std::vector<BroadcastMessage>> fetch();

 private:
  CostMeter& meter_;
  DocumentStore& db_;
};

enum class InboxItemKind { shareInvite, message };

struct InboxItem {
  QString id;
  InboxItemKind kind = InboxItemKind::message;
  QString title;
  std::optional<QString> subtitle;
  std::optional<QString> shareId;
};

// Pending share invitations and announcements in one list, with which of
// them this local profile has seen.
class InboxService : public QObject {
  Q_OBJECT

 public:
  using UsableUid = std::function<std::optional<QString>()>;

  static constexpr int kMaxSeen = 200;

  InboxService(AppState& app, SharesService& shares, CloudBroadcastGateway& gateway,
               UsableUid usableUid, QObject* parent = nullptr);
  ~InboxService() override;

  void start();
  void resume();
  void resetLocal();
  void dispose();
  QCoro::Task<> refreshMessages();
  QCoro::Task<> markAllSeen();

  std::vector<InboxItem> items() const;
  int unreadCount() const;
  const std::vector<BroadcastMessage>& messages() const { return messages_; }
  QStringList seenIds() const { return seen_; }

  static QString seenKey(const QString& uid) { return QStringLiteral("inbox_seen:") + uid; }

 signals:
  void changed();

 private:
  QString currentUid() const;
  bool ownerAuthed(const QString& uid) const;
  void onStateChanged();
  void loadIfAuthed(const QString& uid);
  QCoro::Task<> load(QString uid);

  QPointer<AppState> app_;
  QPointer<SharesService> shares_;
  CloudBroadcastGateway& gateway_;
  UsableUid usableUid_;
  std::vector<BroadcastMessage> messages_;
  QStringList seen_;
  QString uid_;
  std::optional<QString> loadedUid_;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
