/*
 * Checks a manifest for a newer release, downloads its installer into a private folder, compares
 * the file's SHA-256 with the announced one and starts it. Control passes through stage_: check()
 * fills update_, download() needs update_ and sets installerFile_, and install() acts only while
 * the stage is ready. Network waits are coroutines over replies tracked in replies_. dispose()
 * sets disposed_ before it aborts those replies, so a resumed operation sees the flag and returns
 * without moving the stage.
 */
#include "state/update_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "state/build_info.h"

namespace lumenfold {

namespace {

constexpr QFile::Permissions kOwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
    QFile::WriteUser | QFile::ExeUser;
// The installer is written without an execute bit; outside Windows, download() adds it only after
// the digest has matched.
constexpr QFile::Permissions kOwnerReadWrite =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr int kHttpOk = 200;
constexpr qsizetype kSha256Digits = 64;

// Resumes inside the reply's finished signal, not a turn later, so that a
// service that stops its replies while it goes away ends its operations
// while it still exists.
struct ReplyFinished {
  QNetworkReply* reply;
  bool await_ready() const noexcept { return reply->isFinished(); }
  // Single-shot because a coroutine handle may be resumed only once per suspension.
  void await_suspend(std::coroutine_handle<> waiting) const {
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [waiting] { waiting.resume(); },
        Qt::SingleShotConnection);
  }
  void await_resume() const noexcept {}
};

// A missing key and a value of another type both give none; without the type test, get() would
// throw on a number or null.
std::optional<QString> acceptedText(const Json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

bool isLowerHex(const QString& text) {
  for (QChar c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

// Splits a version into its dotted numbers: "v1.4.0-beta+7" loses the "v" and "+7", then gives 1,
// 4 and 0, because "0-beta" is not a whole number.
QList<qint64> versionNumbers(QString text) {
  text = text.trimmed();
  if (text.startsWith(u'v')) text.remove(0, 1);
  text = text.section(u'+', 0, 0);
  QList<qint64> numbers;
  for (const QString& piece : text.split(u'.')) {
    const QString trimmed = piece.trimmed();
    bool whole = !trimmed.isEmpty();
    // isDigit() also accepts digits of other scripts, hence the ASCII bound. toLongLong() then
    // clears `whole` on overflow, so a number too large for qint64 counts as 0.
    for (QChar c : trimmed) whole = whole && c.isDigit() && c.unicode() < 128;
    qint64 number = whole ? trimmed.toLongLong(&whole) : 0;
    numbers.append(whole ? number : 0);
  }
  return numbers;
}

// The version lands in a file name inside the private folder; one that
// could lead out of it is refused.
bool fitsFileName(const QString& version) {
  return !version.contains(u'/') && !version.contains(u'\\') && !version.contains(u':');
}

QString installerName(const QString& version) {
#ifdef Q_OS_WIN
  return QStringLiteral("LumenfoldSetup-") + version + QStringLiteral(".exe");
#else
  return QStringLiteral("LumenfoldSetup-") + version;
#endif
}

// Made for this user alone, so no other account can plant or swap the
// installer between its check and its start.
bool makePrivateFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) return false;
  if (!info.exists()) {
    if (!QDir().mkpath(info.absolutePath())) return false;
    // Only the last folder gets the narrow rights at creation; its parents are made by mkpath()
    // with the usual ones.
    if (!QDir().mkdir(path, kOwnerOnly)) return false;
  }
  // Applied again because a folder that already existed may carry wider rights. If they can't be
  // set, the download is refused.
  return QFileInfo(path).isDir() && QFile::setPermissions(path, kOwnerOnly);
}

// Reads the file back from disk. An unreadable file gives none, which never equals the announced
// digest, so download() treats it like a mismatch.
std::optional<QString> sha256Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return std::nullopt;
  return QString::fromLatin1(hash.result().toHex());
}

// A reply that never got an HTTP answer has no such attribute and yields 0, which fails the
// comparison with kHttpOk.
int statusOf(const QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

std::optional<UpdateInfo> UpdateInfo::tryParse(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const std::optional<QString> version = acceptedText(body, "version");
  const std::optional<QString> url = acceptedText(body, "url");
  const std::optional<QString> sha256 = acceptedText(body, "sha256");
  if (!version || !url || !sha256) return std::nullopt;
  // Lower-cased because download() compares the digest as text with the lower-case hex from
  // sha256Of().
  UpdateInfo info{version->trimmed(), QUrl(*url, QUrl::StrictMode), sha256->trimmed().toLower()};
  if (info.version.isEmpty()) return std::nullopt;
  if (!info.url.isValid() || info.url.scheme() != QStringLiteral("https") ||
      info.url.host().isEmpty())
    return std::nullopt;
  if (info.sha256.size() != kSha256Digits || !isLowerHex(info.sha256)) return std::nullopt;
  return info;
}

// Compares piece by piece as numbers, with missing pieces as 0: "1.10" is newer than "1.9.5" since
// 10 > 9, and "1.2" equals "1.2.0".
int compareAppVersions(const QString& version, const QString& appVersion) {
  const QList<qint64> a = versionNumbers(version);
  const QList<qint64> b = versionNumbers(appVersion);
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const qint64 x = i < a.size() ? a[i] : 0;
    const qint64 y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int compareAppVersions(const QString& version) {
  return compareAppVersions(version, build::appVersion());
}

UpdateService::UpdateService(QUrl manifest, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), manifest_(std::move(manifest)), network_(network) {
  if (!network_) {
    network_ = new QNetworkAccessManager(this);
    ownsNetwork_ = true;
  }
}

UpdateService::~UpdateService() { dispose(); }

QString UpdateService::downloadFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
      .filePath(QStringLiteral("update"));
}

QStringList UpdateService::installerArguments() {
  return {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
          QStringLiteral("/NORESTART"), QStringLiteral("/relaunch=1")};
}

QNetworkReply* UpdateService::start(const QUrl& url) {
  QNetworkRequest request(url);
  if (ssl_) request.setSslConfiguration(*ssl_);
  QNetworkReply* reply = network_->get(request);
  // Finished replies are deleted by their operations, which nulls their QPointers; dropping those
  // here keeps the list from growing with each request.
  replies_.removeIf([](const QPointer<QNetworkReply>& gone) { return gone.isNull(); });
  replies_.append(reply);
  return reply;
}

void UpdateService::setStage(UpdateStage stage) {
  if (stage_ == stage) return;
  stage_ = stage;
  emit changed();
}

void UpdateService::setProgress(double progress) {
  if (progress_ == progress) return;
  progress_ = progress;
  emit changed();
}

QCoro::Task<> UpdateService::check(bool silent) {
  if (disposed_ || stage_ == UpdateStage::checking) co_return;
  setStage(UpdateStage::checking);
  QNetworkReply* reply = start(manifest_);
  // With the reply as context, the timer lapses if the reply is deleted first. An abort finishes
  // the reply with an error, so a timeout takes the same path as any other failed check.
  QTimer::singleShot(kCheckLimit, reply, &QNetworkReply::abort);
  co_await ReplyFinished{reply};
  reply->deleteLater();
  if (disposed_) co_return;

  std::optional<UpdateInfo> found;
  if (reply->error() == QNetworkReply::NoError && statusOf(reply) == kHttpOk) {
    // With exceptions turned off, malformed JSON comes back as a discarded value rather than a
    // throw.
    const Json body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    if (!body.is_discarded()) found = UpdateInfo::tryParse(body);
  }
  // A failed check also forgets a release found earlier, so download() has nothing to start from
  // until a later check succeeds.
  if (!found) {
    update_.reset();
    setStage(silent ? UpdateStage::idle : UpdateStage::failed);
    co_return;
  }
  if (compareAppVersions(found->version) < 1) {
    update_.reset();
    setStage(UpdateStage::upToDate);
    co_return;
  }
  update_ = std::move(found);
  setStage(UpdateStage::available);
}

void UpdateService::failDownload() {
  installerFile_.reset();
  setStage(UpdateStage::failed);
}

QCoro::Task<> UpdateService::download() {
  if (disposed_ || !update_ || stage_ == UpdateStage::downloading) co_return;
  // A copy, because check() can reset or replace update_ while this coroutine waits for the
  // transfer.
  const UpdateInfo info = *update_;
  installerFile_.reset();
  // Set directly, as the setStage() call that follows emits `changed` once for both.
  progress_ = 0;
  setStage(UpdateStage::downloading);

  const QString folder = downloadFolder();
  if (!fitsFileName(info.version) || !makePrivateFolder(folder)) {
    failDownload();
    co_return;
  }
  const QString path = QDir::toNativeSeparators(QDir(folder).filePath(installerName(info.version)));

  // Shared with the handlers on the reply, which can outlast this coroutine's frame until the
  // reply is deleted. `opened` stays true after the file is closed and tells the cleanup that a
  // file of this download exists.
  struct Transfer {
    QFile file;
    qint64 received = 0;
    bool opened = false;
    bool refused = false;
  };
  auto transfer = std::make_shared<Transfer>();
  transfer->file.setFileName(path);
  QNetworkReply* reply = start(info.url);
  // Stops the transfer once the reply is done handling its own signal.
  const auto refuse = [reply, transfer] {
    transfer->refused = true;
    QTimer::singleShot(0, reply, &QNetworkReply::abort);
  };
  // Opens the file once the answer is known to be the installer, then
  // writes each chunk as it arrives.
  const auto take = [this, reply, transfer, refuse] {
    // Chunks may still arrive between the refusal and the queued abort; they are ignored.
    if (transfer->refused) return;
    if (!transfer->file.isOpen()) {
      if (statusOf(reply) != kHttpOk) return refuse();
      // A new file, never one planted under the name beforehand.
      QFile::remove(transfer->file.fileName());
      if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerReadWrite))
        return refuse();
      transfer->opened = true;
    }
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    // A short write, as on a full disk, refuses the whole download.
    if (transfer->file.write(chunk) != chunk.size()) return refuse();
    transfer->received += chunk.size();
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // 3 MB of 12 MB gives 0.25; the cap holds it at 1 if more arrives than the header declared.
    if (total > 0) setProgress(std::min(1.0, double(transfer->received) / double(total)));
  };
  connect(reply, &QIODevice::readyRead, reply, take);
  co_await ReplyFinished{reply};
  reply->deleteLater();
  if (disposed_) {
    transfer->file.close();
    if (transfer->opened) QFile::remove(path);
    co_return;
  }
  // Collects what is still buffered when the reply finishes. It must run before `complete` is
  // worked out, because it may still open the file or refuse the answer.
  if (reply->error() == QNetworkReply::NoError) take();
  const bool complete = !transfer->refused && reply->error() == QNetworkReply::NoError &&
                        transfer->file.isOpen();
  // Flushed explicitly so that a write error surfacing only now counts as a failure; close() would
  // not report it.
  const bool written = transfer->file.isOpen() && transfer->file.flush();
  transfer->file.close();
  if (!complete || !written) {
    if (transfer->opened) QFile::remove(path);
    failDownload();
    co_return;
  }
  if (sha256Of(path) != info.sha256) {
    QFile::remove(path);
    failDownload();
    co_return;
  }
#ifndef Q_OS_WIN
  QFile::setPermissions(path, kOwnerOnly);
#endif
  installerFile_ = path;
  setStage(UpdateStage::ready);
}

// None means either that the installer was started or that there was nothing to do; text is
// returned only when the start failed.
std::optional<QString> UpdateService::install() {
  if (disposed_ || !installerFile_ || stage_ != UpdateStage::ready) return std::nullopt;
  if (!QProcess::startDetached(*installerFile_, installerArguments()))
    return QStringLiteral("The installer could not be started: ") + *installerFile_;
  if (exit_) {
    exit_();
  } else {
    QCoreApplication::exit(0);
  }
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> UpdateService::downloadAndInstall() {
  const QPointer<UpdateService> self(this);
  co_await download();
  // The service may be gone after the wait, so `self` is tested before stage_ is read.
  if (!self || stage_ != UpdateStage::ready) co_return std::nullopt;
  co_return install();
}

// The flag comes first because abort() resumes the waiting coroutines within the call. The loop
// runs over a copy, so changes to replies_ during those resumptions can't disturb it. A network
// manager passed in by the caller is let go of but not deleted.
void UpdateService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Ends the operations that wait on them, while the service still exists.
  for (const QPointer<QNetworkReply>& reply : QList(replies_))
    if (reply && !reply->isFinished()) reply->abort();
  if (ownsNetwork_) delete network_.data();
  network_.clear();
}

}  // namespace lumenfold
