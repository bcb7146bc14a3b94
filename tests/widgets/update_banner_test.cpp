/*
 * Drives the update banner in a real window with a real UpdateService, whose manifest and
 * installer come from two loopback servers. announce() sets both answers and runs a check. The
 * tests then click the banner's buttons or call the service, and compare the service's stage with
 * what the banner shows. The last test needs no fixture: it counts the signal that the root's own
 * gate sends after the first frame.
 */
#include "widgets/notices/update_banner.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "state/controllers/settings_controller.h"
#include "state/update_service.h"
#include "support/update_test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/snapshot.h"

namespace lumenfold {
namespace {

using test::LoopbackServer;

// A gate over the production root, its updater on loopback servers: the
// manifest plain, the installer over TLS, saved under a cache of the test's
// own.
class UpdateGateTest : public ::testing::Test {
 protected:
  UpdateGateTest() {
    animation::setDurationFactor(0);
    // The installer is fetched over TLS from a loopback server, so the service needs that server's
    // client configuration before the first download.
    service.setSslConfiguration(LoopbackServer::clientConfiguration());
    // Counts the request to end instead of obeying it, since a real exit would stop the test run.
    service.setExit([this] { ++exits; });
    gate = new UpdateGate(service, root.get());
    root->show();
    root->paintNow();
  }
  ~UpdateGateTest() override {
    // Members are destroyed in reverse order, which would end service before root. The gate was
    // built on both, so the root goes first, while the service still lives.
    root.reset();
    animation::setDurationFactor(1);
  }

  void announce(const QString& version, const QByteArray& installer) {
    // The manifest carries the hash of these very installer bytes, so the download can be verified
    // against it.
    const Json body = test::manifestBody(version, files.url("/setup"), test::sha256Hex(installer));
    manifests.answer("/latest.json", {200, QByteArray::fromStdString(body.dump())});
    files.answer("/setup", {200, installer, true, 6, std::chrono::milliseconds(40)});
    QCoro::waitFor(service.check());
  }

  QWidget* banner() const { return gate->banner(); }
  bool shown() const { return banner()->isVisible(); }
  QString text() const {
    return banner()->findChild<QWidget*>(QStringLiteral("updateBannerText"))->accessibleName();
  }
  QPushButton* action() const {
    return banner()->findChild<QPushButton*>(QStringLiteral("updateBannerAction"));
  }
  QToolButton* close() const {
    return banner()->findChild<QToolButton*>(QStringLiteral("updateBannerClose"));
  }

  test::ScopedCacheHome cache_;
  LoopbackServer manifests;
  LoopbackServer files{true};
  std::unique_ptr<PlannerApp> root = test::makePlannerRoot({900, 600});
  UpdateService service{manifests.url("/latest.json")};
  UpdateGate* gate = nullptr;
  int exits = 0;
};

TEST_F(UpdateGateTest, TheBannerFollowsTheStagesUntilDismissed) {
  EXPECT_FALSE(shown());
  announce("2.0.0", "#!/bin/sh\nexit 0\n");
  ASSERT_TRUE(shown());
  // QRect::bottom() is top + height - 1, so a banner flush with the foot of a window 600 high
  // gives 599.
  EXPECT_EQ(banner()->geometry().bottom(), root->height() - 1);
  EXPECT_EQ(banner()->width(), root->width());
  EXPECT_EQ(text(), "Lumenfold 2.0.0 is available.");
  EXPECT_TRUE(action()->isVisible());
  EXPECT_EQ(close()->toolTip(), "Not now");

  // Update & restart: the download shows without buttons, then the
  // verified installer starts and the app is asked to end.
  QTest::mouseClick(action(), Qt::LeftButton);
  ASSERT_EQ(service.stage(), UpdateStage::downloading);
  EXPECT_TRUE(shown());
  EXPECT_EQ(text(), "Downloading Lumenfold 2.0.0…");
  EXPECT_FALSE(action()->isVisible());
  EXPECT_FALSE(close()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.stage() == UpdateStage::ready; }));
  // The request to end is waited for on its own, as reaching the ready stage doesn't prove that it
  // has already been made.
  ASSERT_TRUE(QTest::qWaitFor([&] { return exits == 1; }));
  EXPECT_TRUE(shown());
  EXPECT_TRUE(action()->isVisible());

  // Dismissed, it stays away whatever the updater finds later.
  QTest::mouseClick(close(), Qt::LeftButton);
  EXPECT_FALSE(shown());
  announce("3.0.0", "another");
  EXPECT_EQ(service.stage(), UpdateStage::available);
  EXPECT_FALSE(shown());
}

TEST_F(UpdateGateTest, AFailedDownloadTakesTheBannerAway) {
  announce("2.0.0", "installer");
  ASSERT_TRUE(shown());
  // Replaces the good answer from announce(): the check has succeeded by now, and only the
  // download fails.
  files.answer("/setup", {404, "gone"});
  QCoro::waitFor(service.download());
  EXPECT_EQ(service.stage(), UpdateStage::failed);
  EXPECT_FALSE(shown());
}

TEST_F(UpdateGateTest, LooksRightOverTheWindow) {
  QByteArray installer(400000, 'x');
  const auto shoot = [&](const QString& name) {
    // Each call saves four pictures, two widths in two themes, the first being
    // update_banner_available_400_light.
    for (int width : {400, 1200}) {
      for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        QCoro::waitFor(root->settings().setThemeMode(mode));
        root->resize(width, 500);
        root->paintNow();
        test::saveSnapshot(root->grab().toImage(),
                           QStringLiteral("update_banner_%1_%2_%3")
                               .arg(name)
                               .arg(width)
                               .arg(mode == ThemeMode::dark ? "dark" : "light"));
      }
    }
  };
  announce("2.0.0", installer);
  shoot(QStringLiteral("available"));
  // Started but not awaited, so that pictures can be taken while it runs.
  [[maybe_unused]] auto run = service.download();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.progress() > 0.3; }));
  shoot(QStringLiteral("downloading"));
  // Lets the download end before the fixture takes down the service and servers it uses.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.stage() == UpdateStage::ready; }));
}

TEST(UpdateGateStart, AsksForOneSilentCheckAfterTheFirstFrame) {
  // Declared outside the block, so it outlives the root whose signal writes to it.
  int checks = 0;
  {
    auto root = test::makePlannerRoot();
    QObject::connect(&root->updateGate(), &UpdateGate::firstFrameShown, [&] { ++checks; });
    QApplication::processEvents();
    EXPECT_EQ(checks, 0);
    root->show();
    root->paintNow();
    // Painting alone doesn't send the signal; it comes on a later turn of the event loop.
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return checks > 0; }));
    // A second frame, at another size, must not send the signal again.
    root->resize(700, 500);
    root->paintNow();
    QApplication::processEvents();
    EXPECT_EQ(checks, 1);
  }
}

}  // namespace
}  // namespace lumenfold
