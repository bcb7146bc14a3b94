#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "util/json.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace lumenfold {

enum class UpdateStage { idle, checking, upToDate, available, downloading, ready, failed };

// One announced release, as the manifest names it.
struct UpdateInfo {
  QString version;
  // Always https with a host.
  QUrl url;
  // 64 lower-case hex digits.
  QString sha256;

  // The release a manifest body announces, or none when the body is not an
  // object or a required key is missing, of the wrong kind or not accepted.
  static std::optional<UpdateInfo> tryParse(const Json& body);
  bool operator==(const UpdateInfo&) const = default;
};

// Positive when `version` is newer than `appVersion`, 0 when equal,
// negative when older. A leading lower-case "v" and a "+build" suffix are
// ignored; a piece that is not a whole number counts as 0.
int compareAppVersions(const QString& version, const QString& appVersion);
// Against the version of this build.
int compareAppVersions(const QString& version);

// Finds, fetches, verifies and starts a newer installer. One check and one
// download at a time; every failure ends in a stage, never in an error
// towards the views. `changed` follows every change of the stage and of
// the progress.
class UpdateService : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kCheckLimit{15000};

  // `network` stays the caller's; without one the service makes its own.
  explicit UpdateService(QUrl manifest, QNetworkAccessManager* network = nullptr,
                         QObject* parent = nullptr);
  ~UpdateService() override;

  UpdateStage stage() const { return stage_; }
  const std::optional<UpdateInfo>& update() const { return update_; }
  // 0..1 of the installer received; stays 0 when the size is unknown.
  double progress() const { return progress_; }
  const std::optional<QString>& installerFile() const { return installerFile_; }

  // How the application ends once the installer runs. Without one the
  // event loop quits with status 0.
  void setExit(std::function<void()> exit) { exit_ = std::move(exit); }
  // The TLS settings of every request, for a server whose certificate the
  // system does not know.
  void setSslConfiguration(const QSslConfiguration& configuration) { ssl_ = configuration; }

  // A silent check that fails goes back to idle, leaving no trace.
  QCoro::Task<> check(bool silent = false);
  QCoro::Task<> download();
  // Starts the verified installer and exits; does nothing outside `ready`.
  // Answers why the installer could not be started, the stage staying
  // `ready`.
  std::optional<QString> install();
  QCoro::Task<std::optional<QString>> downloadAndInstall();
  // Stops what runs and lets go of the network; later calls do nothing.
  void dispose();

  // The private folder the installer is saved in.
  static QString downloadFolder();
  // The installer's arguments: quiet, closing the running copy, relaunching
  // it afterwards.
  static QStringList installerArguments();

 signals:
  void changed();

 private:
  QNetworkReply* start(const QUrl& url);
  void setStage(UpdateStage stage);
  void setProgress(double progress);
  void failDownload();

  QUrl manifest_;
  QPointer<QNetworkAccessManager> network_;
  bool ownsNetwork_ = false;
  bool disposed_ = false;
  std::optional<QSslConfiguration> ssl_;
  std::function<void()> exit_;
  UpdateStage stage_ = UpdateStage::idle;
  std::optional<UpdateInfo> update_;
  double progress_ = 0;
  std::optional<QString> installerFile_;
  QList<QPointer<QNetworkReply>> replies_;
};

}  // namespace lumenfold
