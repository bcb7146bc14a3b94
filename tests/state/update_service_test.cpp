/*
 * Checks the whole path of an app update: reading a manifest, comparing versions, downloading the
 * installer, verifying its checksum and starting it. Two free functions are tested with tables;
 * the service itself runs against two loopback servers, one for the manifest and one for the
 * installer. A test sets the servers' answers, then calls check, download and install in that
 * order, because each needs the result of the one before. The fixture records stage and progress
 * at every change signal, so tests can judge the course as well as the end.
 */
#include "state/update_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTest>

#include "support/update_test_support.h"

namespace lumenfold {
namespace {

using test::LoopbackAnswer;
using test::LoopbackServer;
using test::sha256Hex;

// The execute bit is part of the expected set, since the downloaded file is started as a program
// and its folder must be entered.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// Used as a mask: Qt can also report separate User flags for the access of the running process,
// which would spoil a direct comparison.
constexpr QFile::Permissions kEveryBit = kOwnerOnly | QFile::ReadGroup | QFile::WriteGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                         QFile::ExeOther;

TEST(CompareAppVersions, FollowsTheNumbersOfEachPiece) {
  struct Case {
    const char* version;
    int sign;
  };
  // With one argument the comparison is against the app's own version, which the expected signs
  // put at 1.0.14. Text from "+" on is ignored, missing pieces equal 0, and spaces around pieces
  // are trimmed. The results fit a piece that is no plain number counting as 0: "1.0.15-beta" then
  // compares as 1.0.0 and is older. Only a lower-case "v" is stripped.
  const Case cases[] = {
      {"1.0.14", 0},        {"1.0.14+build.7", 0}, {"  v1.0.14  ", 0}, {"1.0.15", 1},
      {"v1.0.15", 1},       {"1.1", 1},            {"2", 1},           {"1.0.13", -1},
      {"1.0.15-beta", -1},  {"V1.0.15", -1},       {"1.0.14.0", 0},    {"1.0.14.1", 1},
      {"", -1},             {"1. 0 .15", 1},       {"1.0.x", -1},
  };
  for (const Case& c : cases) {
    const int result = compareAppVersions(QString::fromUtf8(c.version));
    // Reduces the result to -1, 0 or 1, because only its sign matters.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.version;
  }
  EXPECT_EQ(compareAppVersions(QStringLiteral("1.0"), QStringLiteral("1.0.0")), 0);
  // Pieces are compared as numbers; as text, "1.10" would sort before "1.9".
  EXPECT_GT(compareAppVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 0);
}

TEST(UpdateInfoParse, TakesOnlyAnHttpsAddressAndAFullChecksum) {
  const std::string good(64, 'a');
  struct Case {
    Json body;
    bool accepted;
  };
  const Case cases[] = {
      {{{"version", " 1.2.0 "}, {"url", "https://x.test/a.exe"}, {"sha256", good}, {"notes", 3}},
       true},
      {{{"version", "1.2.0"}, {"url", "http://x.test/a.exe"}, {"sha256", good}}, false},
      {{{"version", "1.2.0"}, {"url", "https:///a.exe"}, {"sha256", good}}, false},
      {{{"version", "1.2.0"}, {"url", "https:a.exe"}, {"sha256", good}}, false},
      {{{"version", "1.2.0"}, {"url", "https://x.test/a.exe"}, {"sha256", std::string(63, 'a')}},
       false},
      {{{"version", "1.2.0"}, {"url", "https://x.test/a.exe"}, {"sha256", std::string(63, 'a') + "g"}},
       false},
      {{{"version", "  "}, {"url", "https://x.test/a.exe"}, {"sha256", good}}, false},
      {{{"version", 12}, {"url", "https://x.test/a.exe"}, {"sha256", good}}, false},
      {{{"url", "https://x.test/a.exe"}, {"sha256", good}}, false},
      {Json::array({"1.2.0"}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateInfo::tryParse(c.body).has_value(), c.accepted) << c.body.dump();

  const auto info = UpdateInfo::tryParse({{"version", " 1.2.0 "},
                                          {"url", "https://x.test/a.exe"},
                                          {"sha256", " " + std::string(64, 'A') + "\n"}});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "1.2.0");
  // The checksum is stored trimmed and in lower case, so it can be compared directly with a
  // computed one.
  EXPECT_EQ(info->sha256, QString(64, u'a'));
  EXPECT_EQ(info->url, QUrl(QStringLiteral("https://x.test/a.exe")));
}

// A manifest on a plain loopback server and the installer on a TLS one; the
// installer lands in a cache folder of the test's own.
class UpdateServiceTest : public ::testing::Test {
 protected:
  UpdateServiceTest() {
    service.setSslConfiguration(LoopbackServer::clientConfiguration());
    // Replaces quitting the program, which would end the test run, with a counter.
    service.setExit([this] { ++exits; });
    // Each signal adds one entry to both lists, so entries with the same index belong together
    // until a test clears one of them.
    QObject::connect(&service, &UpdateService::changed, [this] {
      stages.append(service.stage());
      progresses.append(service.progress());
    });
  }

  Json manifest(const QString& version, const QString& sha, const QString& path = "/setup") {
    return test::manifestBody(version, files.url(path), sha);
  }
  void announce(const Json& body, int status = 200) {
    manifests.answer("/latest.json", {status, QByteArray::fromStdString(body.dump())});
  }
  // Checks against a manifest that announces `installer` as 2.0.0.
  void findUpdate(const QByteArray& installer, const QString& sha = {}) {
    // A test can pass a checksum of its own to announce one that does not fit the installer.
    announce(manifest(QStringLiteral("2.0.0"), sha.isEmpty() ? sha256Hex(installer) : sha));
    QCoro::waitFor(service.check());
    // A failed ASSERT leaves only this helper; the calling test would carry on.
    ASSERT_EQ(service.stage(), UpdateStage::available);
  }
  QString installerPath() const {
    // The file name is built from the announced version, so this path fits only updates announced
    // as 2.0.0.
    return QDir(UpdateService::downloadFolder()).filePath(QStringLiteral("LumenfoldSetup-2.0.0"));
  }

  // Declared first so that the cache location is redirected before the service is built and
  // restored only after it is gone.
  test::ScopedCacheHome cache_;
  LoopbackServer manifests;
  LoopbackServer files{true};
  QNetworkAccessManager network;
  // Takes the manifest address and the network manager at construction, so both have to be
  // declared above it.
  UpdateService service{manifests.url("/latest.json"), &network};
  QList<UpdateStage> stages;
  QList<double> progresses;
  int exits = 0;
};

TEST_F(UpdateServiceTest, ACheckEndsInTheStageTheManifestCallsFor) {
  const QString sha = sha256Hex("x");
  struct Case {
    const char* name;
    QByteArray body;
    int status;
    UpdateStage loud;
    UpdateStage silent;
  };
  const auto dump = [](const Json& j) { return QByteArray::fromStdString(j.dump()); };
  Json httpUrl = manifest("2.0.0", sha);
  // Built from a valid manifest with only the address swapped, so the scheme is the one reason for
  // refusal.
  httpUrl["url"] = "http://127.0.0.1/setup";
  // A silent check differs from a loud one only on failure: it falls back to idle instead of
  // showing failed. A newer or equal version gives the same stage either way.
  const Case cases[] = {
      {"newer", dump(manifest(" v2.0.0 ", sha)), 200, UpdateStage::available, UpdateStage::available},
      {"same", dump(manifest("v1.0.14+7", sha)), 200, UpdateStage::upToDate, UpdateStage::upToDate},
      {"beta", dump(manifest("1.0.15-beta", sha)), 200, UpdateStage::upToDate, UpdateStage::upToDate},
      {"not found", dump(manifest("2.0.0", sha)), 404, UpdateStage::failed, UpdateStage::idle},
      {"not json", "{\"version\":", 200, UpdateStage::failed, UpdateStage::idle},
      {"http url", dump(httpUrl), 200, UpdateStage::failed, UpdateStage::idle},
      {"short sum", dump(manifest("2.0.0", sha.left(63))), 200, UpdateStage::failed,
       UpdateStage::idle},
  };
  for (const Case& c : cases) {
    for (bool silent : {false, true}) {
      // Each case starts from an announced update, which a failure clears.
      announce(manifest("3.0.0", sha));
      QCoro::waitFor(service.check());
      ASSERT_EQ(service.stage(), UpdateStage::available);

      manifests.answer("/latest.json", {c.status, c.body});
      stages.clear();
      QCoro::waitFor(service.check(silent));
      const UpdateStage expected = silent ? c.silent : c.loud;
      EXPECT_EQ(service.stage(), expected) << c.name << (silent ? " silent" : "");
      // Shows that the stage passes through checking, in silent mode too.
      EXPECT_EQ(stages.first(), UpdateStage::checking) << c.name;
      EXPECT_EQ(service.update().has_value(), expected == UpdateStage::available) << c.name;
      if (service.update()) {
        // Spaces around the announced version are trimmed, but its "v" is kept.
        EXPECT_EQ(service.update()->version, "v2.0.0");
      }
    }
  }
}

TEST_F(UpdateServiceTest, ASecondCheckOrDownloadWhileOneRunsDoesNothing) {
  const QByteArray installer(64 * 1024, 'i');
  announce(manifest("2.0.0", sha256Hex(installer)));
  QCoro::Task<> first = service.check();
  // A coroutine runs up to its first wait as soon as it is called, so the first check is already
  // under way here and this one returns without a request of its own.
  QCoro::Task<> second = service.check();
  QCoro::waitFor(std::move(first));
  QCoro::waitFor(std::move(second));
  EXPECT_EQ(manifests.requests("/latest.json"), 1);
  ASSERT_EQ(service.stage(), UpdateStage::available);

  files.answer("/setup", {200, installer, true, 4});
  QCoro::Task<> download = service.download();
  QCoro::Task<> again = service.download();
  // Waiting for the second call first shows that it returns at once: the stage is still
  // downloading, and the first call goes on undisturbed.
  QCoro::waitFor(std::move(again));
  EXPECT_EQ(service.stage(), UpdateStage::downloading);
  QCoro::waitFor(std::move(download));
  EXPECT_EQ(files.requests("/setup"), 1);
  EXPECT_EQ(service.stage(), UpdateStage::ready);
}

TEST_F(UpdateServiceTest, AGoodDownloadIsVerifiedIntoAPrivateFolder) {
  QByteArray installer;
  for (int i = 0; i < 200000; ++i) installer.append(char('a' + i % 26));
  findUpdate(installer);
  files.answer("/setup", {200, installer, true, 5});
  stages.clear();
  progresses.clear();
  QCoro::waitFor(service.download());

  ASSERT_EQ(service.stage(), UpdateStage::ready);
  EXPECT_EQ(stages.first(), UpdateStage::downloading);
  EXPECT_EQ(progresses.first(), 0.0);
  // Several steps up, ending whole.
  EXPECT_GT(progresses.size(), 3);
  // Progress may repeat a value but never falls back, from 0 at the start to 1 at the end.
  EXPECT_TRUE(std::is_sorted(progresses.begin(), progresses.end()));
  EXPECT_DOUBLE_EQ(service.progress(), 1.0);

  ASSERT_TRUE(service.installerFile());
  EXPECT_EQ(*service.installerFile(), installerPath());
  EXPECT_TRUE(service.installerFile()->startsWith(cache_.path()));
  QFile file(*service.installerFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), installer);
  EXPECT_EQ(QFile::permissions(UpdateService::downloadFolder()) & kEveryBit, kOwnerOnly);
  EXPECT_EQ(file.permissions() & kEveryBit, kOwnerOnly);
}

TEST_F(UpdateServiceTest, AFolderLeftOpenByAnotherRunIsClosedAgain) {
  ASSERT_TRUE(QDir().mkpath(UpdateService::downloadFolder()));
  // Creating a folder that already exists leaves its permissions alone, so the service has to
  // narrow them explicitly before it stores an installer there.
  QFile::setPermissions(UpdateService::downloadFolder(), kEveryBit);
  findUpdate("installer");
  files.answer("/setup", {200, "installer"});
  QCoro::waitFor(service.download());
  ASSERT_EQ(service.stage(), UpdateStage::ready);
  EXPECT_EQ(QFile::permissions(UpdateService::downloadFolder()) & kEveryBit, kOwnerOnly);
}

TEST_F(UpdateServiceTest, WithoutALengthProgressStaysAtZeroUntilReady) {
  const QByteArray installer(100000, 'z');
  findUpdate(installer);
  // The false leaves out the content length. Without a total no fraction can be worked out, so
  // progress stays at 0 even once the file is ready; code that waits for the end must look at the
  // stage.
  files.answer("/setup", {200, installer, false, 4});
  progresses.clear();
  QCoro::waitFor(service.download());
  EXPECT_EQ(service.stage(), UpdateStage::ready);
  for (double p : progresses) EXPECT_EQ(p, 0.0);
  EXPECT_EQ(service.progress(), 0.0);
}

TEST_F(UpdateServiceTest, AWrongChecksumLeavesNoInstaller) {
  // Announces the checksum of different bytes than the server will send.
  findUpdate("the real one", sha256Hex("another one"));
  const std::optional<UpdateInfo> announced = service.update();
  files.answer("/setup", {200, "the real one"});
  QCoro::waitFor(service.download());
  EXPECT_EQ(service.stage(), UpdateStage::failed);
  EXPECT_FALSE(service.installerFile());
  // Only the download is rejected. The announced update stays known, unlike after a failed check,
  // which clears it.
  EXPECT_EQ(service.update(), announced);
  EXPECT_FALSE(QFileInfo::exists(installerPath()));
}

TEST_F(UpdateServiceTest, ADownloadThatCannotBeTakenFails) {
  // Not found; then a version that would lead out of the folder, refused
  // before anything is asked or written.
  findUpdate("installer");
  files.answer("/setup", {404, "gone"});
  QCoro::waitFor(service.download());
  EXPECT_EQ(service.stage(), UpdateStage::failed);
  EXPECT_FALSE(service.installerFile());
  EXPECT_FALSE(QFileInfo::exists(installerPath()));
  EXPECT_TRUE(service.update());

  // Each of these still counts as newer, so the check announces it; it is the download that
  // refuses, because the version becomes part of a file name. The separate path "/escape" keeps
  // its request count apart from the "/setup" download above.
  for (const char* version : {"2.0.0/../../x", "2.0.0\\x", "2.0.0:x"}) {
    announce(manifest(QString::fromUtf8(version), sha256Hex("installer"), "/escape"));
    QCoro::waitFor(service.check());
    ASSERT_EQ(service.stage(), UpdateStage::available) << version;
    QCoro::waitFor(service.download());
    EXPECT_EQ(service.stage(), UpdateStage::failed) << version;
  }
  EXPECT_EQ(files.requests("/escape"), 0);
}

TEST_F(UpdateServiceTest, InstallStartsTheVerifiedFileOnlyWhenReady) {
  // Without an update, download and install do nothing.
  QCoro::waitFor(service.download());
  EXPECT_EQ(service.install(), std::nullopt);
  EXPECT_EQ(service.stage(), UpdateStage::idle);
  EXPECT_TRUE(stages.isEmpty());

  const QString record = QDir(cache_.path()).filePath(QStringLiteral("arguments"));
  // A shell script serves as the installer. It writes its arguments to the record file, one per
  // line, which shows what it was started with.
  const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toLocal8Bit() + "'\n";
  findUpdate(script);
  // An empty result only means that no error occurred. It is returned both when there is nothing
  // to install and after a successful start, so the exit counter is what tells them apart.
  EXPECT_EQ(service.install(), std::nullopt);
  EXPECT_EQ(exits, 0);

  files.answer("/setup", {200, script});
  QCoro::waitFor(service.download());
  ASSERT_EQ(service.stage(), UpdateStage::ready);
  EXPECT_EQ(service.install(), std::nullopt);
  EXPECT_EQ(exits, 1);
  // The installer runs as a process of its own and may write after install has returned, so the
  // test waits for content to appear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }));
  QFile file(record);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts),
            UpdateService::installerArguments());
}

TEST_F(UpdateServiceTest, AnInstallerThatCannotStartKeepsTheAppOpen) {
  const QByteArray notAProgram(1000, '\x07');
  findUpdate(notAProgram);
  files.answer("/setup", {200, notAProgram});
  QCoro::Task<std::optional<QString>> run = service.downloadAndInstall();
  // The checksum matches, so the download succeeds and the error comes from starting the file. The
  // app must not exit then, and the stage stays ready because the verified file is still there.
  const std::optional<QString> error = QCoro::waitFor(std::move(run));
  EXPECT_TRUE(error);
  EXPECT_EQ(service.stage(), UpdateStage::ready);
  EXPECT_EQ(exits, 0);
}

TEST_F(UpdateServiceTest, DisposeEndsARunningDownloadQuietly) {
  findUpdate(QByteArray(50000, 'd'));
  files.answer("/setup", {200, QByteArray(50000, 'd'), true, 10, std::chrono::milliseconds(50)});
  QCoro::Task<> download = service.download();
  // Makes sure the request has reached the server, so that dispose meets a download in progress
  // and not one that has yet to begin.
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.requests("/setup") == 1; }));
  service.dispose();
  QCoro::waitFor(std::move(download));
  // The interrupted download ends without moving to failed, and the stage stays where dispose
  // found it. A later check does nothing either: the single manifest request is the one made by
  // findUpdate.
  EXPECT_EQ(service.stage(), UpdateStage::downloading);
  QCoro::waitFor(service.check());
  EXPECT_EQ(manifests.requests("/latest.json"), 1);
}

}  // namespace
}  // namespace lumenfold
