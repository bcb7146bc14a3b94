/*
 * Drives the About page by clicks and checks its texts, the addresses it opens and the stages of
 * its version row. One group of tests reaches the page through the gear and the settings hub;
 * RecordedOpener takes its addresses and holds each answer behind a gate, so a test can act while
 * one is pending. The other group puts an UpdateTile over an UpdateService of its own that talks
 * to loopback servers. There a test sets the servers' answers, starts a check or download, waits
 * for the stage to change and reads the tile.
 */
#include "pages/settings/about_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "pages/settings/settings_kit.h"
#include "pages/settings/settings_page.h"
#include "pages/shell/settings_button.h"
#include "state/build_info.h"
#include "state/controllers/settings_controller.h"
#include "state/gated_database.h"
#include "state/update_service.h"
#include "support/update_test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/kit/desktop_opener.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/update_scope.h"
#include "widgets/snapshot.h"

namespace lumenfold {
namespace {

using test::LoopbackServer;

// Stands in for the browser and the mail program below `host` while it
// lives; each address waits for the gate, then answers `opens`.
class RecordedOpener : public DesktopOpener {
 public:
  explicit RecordedOpener(QWidget* host) : host_(host) { DesktopOpenerScope::provide(host, this); }
  ~RecordedOpener() override {
    // The host is held weakly: when it was destroyed first, there is nothing left to withdraw
    // from.
    if (host_) scope::withdraw(host_, this);
  }

  QCoro::Task<bool> open(QUrl url) override {
    urls.append(url);
    // The answer and the gate are copied before waiting, so changing opens or replacing gate
    // affects later calls only, and the shared pointer keeps this gate alive while suspended. The
    // address is already recorded, so urls can be checked while the answer is pending.
    const bool answer = opens;
    const std::shared_ptr<test::Gate> waitFor = gate;
    if (!waitFor->future().isFinished()) co_await test::pass(waitFor);
    ++answered;
    co_return answer;
  }

  QList<QUrl> urls;
  int answered = 0;
  bool opens = true;
  std::shared_ptr<test::Gate> gate = std::make_shared<test::Gate>();

 private:
  QPointer<QWidget> host_;
};

// The production root, the About page reached as a user reaches it.
class AboutPage : public test::AgendaHarness {
 protected:
  // Its assertions leave just this function, so tests call it inside ASSERT_NO_FATAL_FAILURE and
  // stop when it fails; otherwise they would go on with about null.
  void openAbout() {
    openAgenda();
    SettingsButton* gear = nullptr;
    for (SettingsButton* b : root->findChildren<SettingsButton*>())
      if (b->isVisible()) gear = b;
    ASSERT_TRUE(gear);
    QTest::mouseClick(gear, Qt::LeftButton);
    auto* hub = root->findChild<SettingsPage*>();
    ASSERT_TRUE(hub && hub->row(QStringLiteral("About")));
    QTest::mouseClick(hub->row(QStringLiteral("About")), Qt::LeftButton);
    // A body added to the shown page shows a turn later.
    QApplication::processEvents();
    root->paintNow();
    for (AboutSection* s : root->findChildren<AboutSection*>())
      if (s->isVisible()) about = s;
    ASSERT_TRUE(about);
  }
  QAbstractButton* row(const QString& title) const {
    for (QAbstractButton* b : about->findChildren<QAbstractButton*>())
      if (b->accessibleName() == title) return b;
    return nullptr;
  }
  // The page on top of the navigator that holds about, so it is the Licenses page once that has
  // opened, not the About page.
  SettingsPageFrame* page() const {
    return qobject_cast<SettingsPageFrame*>(PageNavigator::of(about).top());
  }

  AboutSection* about = nullptr;
  // A member of the derived fixture, so it is destroyed before the base's root and can still
  // withdraw from it.
  RecordedOpener opener{root.get()};
};

TEST_F(AboutPage, ShowsTheBuildAndOpensTheLegalPages) {
  ASSERT_NO_FATAL_FAILURE(openAbout());
  EXPECT_EQ(page()->title(), "About");
  // The root's updater has not checked: the version and "Check now".
  auto* tile = about->findChild<UpdateTile*>();
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->subtitle(), "1.0.14");
  ASSERT_TRUE(tile->action());
  EXPECT_EQ(tile->action()->text(), "Check now");

  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{7}-[0-9]{14}$"))
                  .match(build::buildId())
                  .hasMatch())
      << build::buildId().toStdString();
  bool buildShown = false;
  for (QLabel* label : row(QStringLiteral("Build"))->findChildren<QLabel*>())
    buildShown = buildShown || (label->text() == build::buildId() && label->isVisible());
  EXPECT_TRUE(buildShown);

  QTest::mouseClick(row(QStringLiteral("Privacy policy")), Qt::LeftButton);
  QTest::mouseClick(row(QStringLiteral("Terms of service")), Qt::LeftButton);
  // The Build row is clicked as well, yet the list below holds two addresses: that row opens
  // nothing.
  QTest::mouseClick(row(QStringLiteral("Build")), Qt::LeftButton);
  EXPECT_EQ(opener.urls, (QList<QUrl>{QUrl(QStringLiteral("https://lumenfold.app/privacy")),
                                      QUrl(QStringLiteral("https://lumenfold.app/terms"))}));

  QTest::mouseClick(row(QStringLiteral("Licenses")), Qt::LeftButton);
  QApplication::processEvents();
  root->paintNow();
  EXPECT_EQ(page()->title(), "Licenses");
  QStringList texts;
  for (QLabel* label : page()->findChildren<QLabel*>()) texts.append(label->text());
  for (const char* expected : {"Qt 6", "QCoro", "nlohmann/json", "SQLite", "Inter",
                               "GNU Lesser General Public License v3.0 (LGPL-3.0-only)",
                               "SIL Open Font License 1.1", "Public domain", "MIT License"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(AboutPage, FeedbackIsAMailEndingWithTheBuild) {
  ASSERT_NO_FATAL_FAILURE(openAbout());
  QTest::mouseClick(row(QStringLiteral("Send feedback")), Qt::LeftButton);
  ASSERT_EQ(opener.urls.size(), 1);
  const QUrl mail = opener.urls.first();
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_EQ(mail.path(), "support@lumenfold.app");
  const QUrlQuery query(mail);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            "Lumenfold feedback");
  const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
  EXPECT_TRUE(body.startsWith(QStringLiteral("What happened / what I expected:\n\n\n")));
  EXPECT_TRUE(body.endsWith(QStringLiteral("— build ") + build::buildId() + QStringLiteral(" · linux")))
      << body.toStdString();
  // Every reserved character is encoded, the line breaks included.
  const QByteArray encoded = mail.toEncoded();
  // Checked on the encoded form, because decoding would hide a raw character: spaces must be %20
  // and the slash %2F, and below, the three line breaks are %0A each and the dash its three UTF-8
  // bytes.
  EXPECT_TRUE(encoded.contains("subject=Lumenfold%20feedback&body=What%20happened%20%2F%20"));
  EXPECT_TRUE(encoded.contains("%0A%0A%0A%E2%80%94%20build%20"));
  QApplication::processEvents();
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), "");
}

TEST_F(AboutPage, AMailThatDoesNotOpenLeavesTheAddressOnlyWhileThePageIsShown) {
  ASSERT_NO_FATAL_FAILURE(openAbout());
  // Set before the click, since open() copies the answer and takes the gate as it starts; with the
  // gate closed, the failure is held back until the test opens it.
  opener.opens = false;
  opener.gate->close();
  QTest::mouseClick(row(QStringLiteral("Send feedback")), Qt::LeftButton);
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), "");
  opener.gate->open();
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return !SnackBarMessenger::instance().currentText().isEmpty(); }));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), "Email support@lumenfold.app");
  SnackBarMessenger::instance().clear();

  // Closed before the mail program answered: nothing shows.
  opener.gate->close();
  QTest::mouseClick(row(QStringLiteral("Send feedback")), Qt::LeftButton);
  QTest::mouseClick(page()->backButton(), Qt::LeftButton);
  ASSERT_EQ(opener.urls.size(), 2);
  opener.gate->open();
  // Counts both calls of the test, the first one included. answered goes up before the caller gets
  // its result, so one more turn is given for a message to appear; opens is still false, so one
  // would be due if the page were still shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener.answered == 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), "");
}

// The version row over an updater of its own on loopback servers.
class UpdateTileTest : public test::AgendaHarness {
 protected:
  UpdateTileTest() {
    service.setSslConfiguration(LoopbackServer::clientConfiguration());
    // The service's exit is swapped for a counter, so starting the installer does not end the test
    // process.
    service.setExit([this] { ++exits; });
    root->show();
    auto* host = new QWidget;
    UpdateScope::provide(host, &service);
    tile = new UpdateTile(host);
    new QVBoxLayout(host);
    host->layout()->addWidget(tile);
    root->setScreen(host);
    root->paintNow();
  }

  // Sets what the next check will find: a manifest naming the version, the address of the setup
  // file and the SHA-256 of installer. The setup file itself is answered separately, so a test
  // that downloads must set both first.
  void announce(const QString& version, int status = 200) {
    const Json body = test::manifestBody(version, files.url("/setup"), test::sha256Hex(installer));
    manifests.answer("/latest.json", {status, QByteArray::fromStdString(body.dump())});
  }
  // The subtitle and the button's text, empty when there is none.
  std::pair<QString, QString> shown() const {
    const QPushButton* action = tile->action();
    return {tile->subtitle(), action && action->isVisible() ? action->text() : QString()};
  }
  void press() {
    ASSERT_TRUE(tile->action());
    QTest::mouseClick(tile->action(), Qt::LeftButton);
  }

  // Members are built in this order and destroyed in reverse: the service takes its address from
  // manifests, so the servers must come before it.
  test::ScopedCacheHome cache_;
  LoopbackServer manifests;
  LoopbackServer files{true};
  QByteArray installer = "#!/bin/sh\nexit 0\n";
  UpdateService service{manifests.url("/latest.json")};
  UpdateTile* tile = nullptr;
  int exits = 0;
};

using Shown = std::pair<QString, QString>;

TEST_F(UpdateTileTest, OneTextAndOneButtonPerStage) {
  EXPECT_EQ(shown(), Shown("1.0.14", "Check now"));

  announce("2.0.0", 404);
  press();
  EXPECT_EQ(shown(), Shown("Checking…", ""));
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.stage() != UpdateStage::checking; }));
  EXPECT_EQ(shown(), Shown("Couldn't check for updates", "Retry"));

  announce("1.0.14");
  press();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.stage() != UpdateStage::checking; }));
  EXPECT_EQ(shown(), Shown("1.0.14 — up to date", ""));

  announce("2.0.0");
  // Up to date leaves the tile without a button, so this check is started on the service.
  QCoro::waitFor(service.check());
  EXPECT_EQ(shown(), Shown("Lumenfold 2.0.0 is available", "Update && restart"));

  files.answer("/setup", {200, installer, true, 3, std::chrono::milliseconds(30)});
  // Kept but not awaited, so the text of the running download can be read before it ends.
  [[maybe_unused]] auto download = service.download();
  EXPECT_EQ(shown(), Shown("Downloading Lumenfold 2.0.0…", ""));
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.stage() == UpdateStage::ready; }));
  EXPECT_EQ(shown(), Shown("Ready to install", "Restart now"));
  press();
  EXPECT_EQ(exits, 1);

  // Without an updater in reach (outside the root): the version alone.
  UpdateTile bare;
  bare.ensurePolished();
  EXPECT_EQ(bare.subtitle(), "1.0.14");
  EXPECT_FALSE(bare.action());
}

TEST_F(UpdateTileTest, CheckNowPressedTwiceStartsOneCheck) {
  announce("1.0.14");
  // The first press may remove the button, as the checking stage has none, so it is held by a
  // QPointer and pressed again only if it still exists.
  const QPointer<QPushButton> button = tile->action();
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  if (button) QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.stage() == UpdateStage::upToDate; }));
  EXPECT_EQ(manifests.requests("/latest.json"), 1);
}

TEST_F(UpdateTileTest, UpdateAndRestartDownloadsThenStartsTheInstaller) {
  announce("2.0.0");
  QCoro::waitFor(service.check());
  files.answer("/setup", {200, installer});
  // A single press covers both steps: the download, then the start of the installer, seen here as
  // one call of the exit counter.
  press();
  ASSERT_TRUE(QTest::qWaitFor([&] { return exits == 1; }));
  EXPECT_EQ(service.stage(), UpdateStage::ready);
}

TEST_F(AboutPage, LooksRight) {
  ASSERT_NO_FATAL_FAILURE(openAbout());
  for (int width : {400, 1200}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root->settings().setThemeMode(mode));
      root->resize(width, 800);
      root->paintNow();
      test::saveSnapshot(root->grab().toImage(),
                         QStringLiteral("about_%1_%2").arg(width).arg(mode == ThemeMode::dark ? "dark" : "light"));
    }
  }
  // The loops end at 1200 px in the dark look, so only the size is set again for this picture.
  QTest::mouseClick(row(QStringLiteral("Licenses")), Qt::LeftButton);
  QApplication::processEvents();
  root->resize(400, 800);
  root->paintNow();
  test::saveSnapshot(root->grab().toImage(), QStringLiteral("about_licenses_400_dark"));
}

}  // namespace
}  // namespace lumenfold
