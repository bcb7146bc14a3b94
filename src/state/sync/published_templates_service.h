#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/published_template.h"
#include "platform/cloud/document_store.h"

namespace lumenfold {

class AppState;
class CostMeter;

// Where published templates live in the cloud; failures reach the caller.
class PublishedTemplateGateway {
 public:
  virtual ~PublishedTemplateGateway() = default;

  // The document and the owner's registry in one commit.
  virtual QCoro::Task<> publish(PublishedTemplate t) = 0;
  // Name, author name, payload and the time; the rest keeps its first value.
  virtual QCoro::Task<> republish(PublishedTemplate t) = 0;
  virtual QCoro::Task<> unpublish(QString uid, QString id) = 0;
  // The owner's links, without payloads.
  virtual QCoro::Task<std::vector<PublishedTemplate>> listMine(QString uid) = 0;
  // None when no document has the id; with its payload.
  virtual QCoro::Task<std::optional<PublishedTemplate>> fetchPublic(QString id) = 0;
};

// published_templates/<id> and the registry users/<uid>/private/published.
class CloudPublishedTemplateGateway : public PublishedTemplateGateway {
 public:
  // Read-then-write attempts on the registry before a publish gives up.
  static constexpr int kRegistryAttempts = 5;

  CloudPublishedTemplateGateway(CostMeter& meter, DocumentStore& documents)
      : meter_(meter), documents_(documents) {}

  QCoro::Task<> publish(PublishedTemplate t) override;
  QCoro::Task<> republish(PublishedTemplate t) override;
  QCoro::Task<> unpublish(QString uid, QString id) override;
  QCoro::Task<std::vector<PublishedTemplate>> listMine(QString uid) override;
  QCoro::Task<std::optional<PublishedTemplate>> fetchPublic(QString id) override;

  static QString registryCollection(const QString& uid);
  static constexpr const char* kCollection = "published_templates";
  static constexpr const char* kRegistryId = "published";

 private:
  // Rewrites the registry from what it holds now, together with `also`;
  // starts over when another write got to the registry first.
  QCoro::Task<> rewriteRegistry(QString uid, std::function<Json(QStringList)> registry,
                                std::vector<DocumentWrite> also, int writes, bool deletes);

  CostMeter& meter_;
  DocumentStore& documents_;
};

// The account's own published links, kept in the settings as a cache, and
// the receiving side's fetch of one link.
class PublishedTemplatesService : public QObject {
  Q_OBJECT

 public:
  using UsableUid = std::function<std::optional<QString>()>;
  using Text = std::function<std::optional<QString>()>;

  static constexpr int kMaxLinks = 10;
  static constexpr qsizetype kMaxPayloadBytes = 900000;
  static constexpr const char* kLimitText =
      "You've reached the limit of 10 published links — delete one first.";
  static constexpr const char* kTooLargeText =
      "This template is too large to publish (over ~900 KB).";

  PublishedTemplatesService(AppState& app, PublishedTemplateGateway& gateway, UsableUid usableUid,
                            Text currentDisplayName, QObject* parent = nullptr);
  ~PublishedTemplatesService() override;

  void start();
  void resume();
  void resetLocal();
  void dispose();

  QCoro::Task<> refresh();
  QCoro::Task<std::optional<PublishedTemplate>> publish(QString kind, QString name, QString payload,
                                                        QString sourceId);
  QCoro::Task<bool> republish(QString id, QString name, QString payload);
  QCoro::Task<bool> unpublish(QString id);
  // Any failure, an id of another shape included, answers none; such an id
  // is refused before anything is read.
  QCoro::Task<std::optional<PublishedTemplate>> fetchPublic(QString id);
  // Deletes every link `uid` owns, whether or not its account may work
  // now (account deletion holds cloud work); answers the names of those
  // still there. A failed listing passes on.
  QCoro::Task<QStringList> deleteAllOf(QString uid);

  const std::vector<PublishedTemplate>& mine() const { return mine_; }
  bool quotaReached() const { return int(mine_.size()) >= kMaxLinks; }
  const PublishedTemplate* byId(const QString& id) const;
  const PublishedTemplate* bySourceId(const QString& sourceId) const;
  std::optional<QString> publishIdFor(const QString& sourceId) const;
  static QString linkFor(const QString& id);
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }

  static QString friendly(const std::exception& error, const QString& verb);
  static QString cacheKey(const QString& uid) { return QStringLiteral("published:") + uid; }

 signals:
  void changed();

 private:
  QString currentUid() const;
  bool ownerAuthed(const QString& uid) const;
  void onStateChanged();
  void loadIfAuthed(const QString& uid);
  QCoro::Task<> load(QString uid);
  QCoro::Task<> writeCache(QString uid);
  // The size refusal of publish and update; true when refused.
  bool refuseSize(const QString& payload);
  void finish(std::optional<QString> error);

  AppState& app_;
  PublishedTemplateGateway& gateway_;
  UsableUid usableUid_;
  Text currentDisplayName_;

  std::vector<PublishedTemplate> mine_;
  bool busy_ = false;
  // Moves whenever a write of this device starts or ends, so a list asked
  // for before it is known to be stale.
  quint64 writes_ = 0;
  std::optional<QString> error_;
  std::optional<QString> loadedUid_;
  QString localUid_;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
