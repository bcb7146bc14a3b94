/*
 * Runs the whole life of a published link against a live server: two PublishedClient objects reach
 * one ServerHarness through NetworkCloud, and the tests read the results from dialogs, from the
 * service and straight from the database. SetUp has to sign both accounts in before a test can
 * publish or fetch. Network calls finish asynchronously, so the tests wait with complete,
 * spinUntil or settle before they check anything. TearDown settles the clients before it destroys
 * them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "app/published_client.h"
#include "pages/settings/published_section.h"
#include "pg.h"
#include "server/server_harness.h"
#include "widgets/published/publish_template_dialog.h"
#include "widgets/published/published_receive_dialog.h"

namespace lumenfold::test {
namespace {

// Two planners with two accounts of one sync server on a throwaway
// PostgreSQL: Ada publishes, Bea receives by the link.
class PublishedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so ada and bea stay null. TearDown still runs after a
    // skip, which is why it tests each pointer.
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
    ada = std::make_unique<PublishedClient>(clientsOf(adaSecrets), timers);
    bea = std::make_unique<PublishedClient>(clientsOf(beaSecrets), timers);
    // Builds the callback that signIn takes. It ignores its own argument and reads the newest code
    // for the address from the server, then posts it to confirm the account; with no code there,
    // it posts nothing.
    const auto confirm = [this](const char* email) {
      return [this, email](const QString&) {
        const QString code = server->lastCode(QString::fromLatin1(email));
        if (!code.isEmpty()) server->post("/v1/accounts/applyCode", {{"code", code.toStdString()}});
      };
    };
    ada->signIn(QStringLiteral("ada@example.com"), confirm("ada@example.com"));
    bea->signIn(QStringLiteral("bea@example.com"), confirm("bea@example.com"));
    // Waited for here, because the author line that Bea sees later depends on this name having
    // reached the server.
    complete(ada->session->profile().setDisplayName(QStringLiteral("Ada")));
  }
  void TearDown() override {
    // Calls still travelling would hold their memory past the clients.
    for (PublishedClient* client : {bea.get(), ada.get()}) {
      if (client) client->settle();
    }
    bea.reset();
    ada.reset();
    // Whatever the clients' going cut short unwinds.
    drain();
  }
  // The auth client and the document store are built on one NetworkCloud, and backend holds the
  // shared pointer that keeps it alive. The secret store goes in by address, so it has to outlive
  // the clients made here.
  CloudClients clientsOf(MemorySecretStore& secrets) {
    CloudClients clients;
    auto cloud = std::make_shared<NetworkCloud>(server->url(QString()), &secrets);
    clients.backend = cloud;
    clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
    clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
    return clients;
  }
  // Asks the database itself, not a client's list, so a refused publish can be shown to have left
  // no row. Unpublished rows carry a removed flag and are left out of the count.
  qint64 publishedRows() {
    server::PgConnection db(server->conninfo());
    return db.exec("SELECT count(*) FROM docs_published_templates WHERE NOT removed").integer(0, 0);
  }
  // Nested canvases count too: a received tree of two canvases adds two.
  qint64 beaProjects() {
    qint64 n = 0;
    for (const auto& c : bea->app.canvases())
      if (!c->isTemplate) ++n;
    return n;
  }
  // Opens Bea's receive dialog for the id and waits for its fetch.
  PublishedReceiveDialog* receive(const QString& id) {
    // The result is named so that it lives until this helper returns and not just to the end of
    // the statement, which covers the wait for the fetch.
    [[maybe_unused]] auto showing = showPublishedReceiveDialog(&bea->window, id);
    auto* dialog = dialogShown<PublishedReceiveDialog>();
    if (dialog) spinUntil([&] { return !dialog->loading(); });
    return dialog;
  }
  // A null dialog gives an empty title, so a comparison fails instead of crashing.
  static QString titleOf(QDialog* dialog) { return dialog ? dialog->windowTitle() : QString(); }

  // Declaration order matters from here down. The timers take the clock, and the clients take the
  // timers, the server's address and the secret stores; members are destroyed in reverse, so the
  // clients go first.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  MemorySecretStore adaSecrets;
  MemorySecretStore beaSecrets;
  std::unique_ptr<PublishedClient> ada;
  std::unique_ptr<PublishedClient> bea;
};

TEST_F(PublishedServerTest, APublishedTreeIsReceivedUpdatedAndUnpublished) {
  // A project template two canvases deep, with a task and its subtask.
  AppState& a = ada->app;
  const auto root = a.createCanvas(QStringLiteral("Garden"), true);
  const auto soil = a.createGoal(root->id, 0, 0);
  a.renameGoal(soil, QStringLiteral("Soil"));
  a.createGoal(root->id, 200, 0);
  const auto beds = a.createCanvas(QStringLiteral("Beds"), true, soil->id);
  a.createGoal(beds->id, 0, 0);
  const auto dig = a.addTask(QStringLiteral("Dig"), {}, soil->id);
  a.addSubtask(dig, QStringLiteral("Edge the beds"));

  // Ada publishes from the dialog.
  const QString rootId = root->id;
  // The lambda looks the canvas up by id when it is called, so it exports the tree as it stands
  // then. The id is captured by value, the app by reference.
  [[maybe_unused]] auto opening = showPublishTemplateDialog(
      &ada->window, [&a, rootId] { return a.exportProjectTree(a.canvasById(rootId)); },
      QStringLiteral("project"), QStringLiteral("Garden"), rootId);
  auto* publish = dialogShown<PublishDialog>();
  ASSERT_TRUE(publish);
  EXPECT_EQ(publish->windowTitle(), QStringLiteral("Publish \"Garden\""));
  CLICK_BUTTON(publish, QStringLiteral("Publish link"));
  // Waits for the id and also for an idle service, so the title and link below are not read
  // halfway through the call.
  ASSERT_TRUE(spinUntil([&] { return ada->published().publishIdFor(rootId).has_value() && !ada->published().busy(); }));
  const QString id = *ada->published().publishIdFor(rootId);
  EXPECT_EQ(publish->windowTitle(), QStringLiteral("\"Garden\" is published"));
  auto* link = publish->findChild<QLabel*>(QStringLiteral("linkText"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->text(), PublishedTemplatesService::linkFor(id));
  publish->reject();

  // Bea opens the link and makes a live project of it: one undo step.
  PublishedReceiveDialog* offer = receive(id);
  ASSERT_TRUE(offer);
  EXPECT_EQ(titleOf(offer), QStringLiteral("Garden"));
  EXPECT_EQ(offer->findChild<QLabel*>(QStringLiteral("authorLine"))->text(), QStringLiteral("by Ada"));
  // The goals are Soil, the unnamed one beside it and the one on Beds; the tasks are Dig and its
  // subtask; the canvases are Garden and Beds.
  EXPECT_EQ(offer->findChild<QLabel*>(QStringLiteral("summaryLine"))->text(),
            QStringLiteral("3 goals · 2 tasks · 2 canvases"));
  CLICK_BUTTON(offer, QStringLiteral("Create project"));
  ASSERT_TRUE(spinUntil([&] { return !offer->isVisible(); }));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), QStringLiteral("\"Garden\" created as a project"));
  // Garden and Beds both arrive as canvases that are not templates.
  EXPECT_EQ(beaProjects(), 2);
  const std::optional<QString> opened = bea->router.takePendingCanvas();
  ASSERT_TRUE(opened) << "the new project opens";
  EXPECT_TRUE(bea->app.canvasById(*opened));
  // A single undo takes the count from 2 to 0, which proves that both canvases came in as one
  // step.
  EXPECT_EQ(bea->app.undo().undo(), QStringLiteral("Import project"));
  EXPECT_EQ(beaProjects(), 0);

  // Ada renames her template and adds a goal, then updates the link from
  // the Published links page.
  a.renameCanvas(root, QStringLiteral("Garden v2"));
  a.createGoal(root->id, 400, 0);
  PublishedSection section(*ada->session, &ada->window);
  section.show();
  // The page's row has to be in place before its menu button can be counted and clicked.
  ada->settle();
  ASSERT_EQ(section.menuButtons().size(), 1u);
  QTest::mouseClick(section.menuButtons().front(), Qt::LeftButton);
  QMenu* menu = nullptr;
  // The click does not hand the menu back, so it is looked for among the visible top-level
  // widgets.
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  // Matches on part of the row's text. If no row matched, nothing would be triggered and the wait
  // for the new name below would fail.
  for (QAction* action : menu->actions())
    if (action->text().contains(QStringLiteral("Update from local"))) action->trigger();
  menu->close();
  // Looks the link up by its old id: an update changes the content behind the link and keeps the
  // link itself.
  ASSERT_TRUE(spinUntil([&] { return ada->published().byId(id)->name == QStringLiteral("Garden v2") &&
                                     !ada->published().busy(); }));
  const auto fetched = complete(bea->published().fetchPublic(id));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->name, QStringLiteral("Garden v2"));
  // The goal added at 400, 0 makes four; tasks and canvases are unchanged.
  EXPECT_EQ(publishedSummary(fetched->kind, *fetched->payload), QStringLiteral("4 goals · 2 tasks · 2 canvases"));

  // Unpublished, the link is unavailable to Bea.
  EXPECT_TRUE(complete(ada->published().unpublish(id)));
  PublishedReceiveDialog* gone = receive(id);
  ASSERT_TRUE(gone);
  EXPECT_EQ(titleOf(gone), QStringLiteral("Link unavailable"));
  gone->reject();
}

TEST_F(PublishedServerTest, TheEleventhLinkAndAnOversizePayloadAreRefusedWithoutAWrite) {
  // T0 to T9 use up the ten links an account may have, so T10 is the first to be refused.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(complete(ada->published().publish(QStringLiteral("task"), QStringLiteral("T%1").arg(i),
                                                  QStringLiteral("{}"), QStringLiteral("s%1").arg(i))))
        << i;
  }
  EXPECT_EQ(publishedRows(), 10);
  EXPECT_FALSE(complete(ada->published().publish(QStringLiteral("task"), QStringLiteral("T10"), QStringLiteral("{}"),
                                                 QStringLiteral("s10"))));
  EXPECT_EQ(ada->published().error(), QString::fromUtf8(PublishedTemplatesService::kLimitText));
  // Frees one place, 10 down to 9. Otherwise the next refusal could come from the link limit and
  // not from the size.
  EXPECT_TRUE(complete(ada->published().unpublish(ada->published().mine().back().id)));
  // One character over the limit of 900000.
  EXPECT_FALSE(complete(ada->published().publish(QStringLiteral("task"), QStringLiteral("Big"),
                                                 QString(900001, QChar('a')), QStringLiteral("big"))));
  EXPECT_EQ(ada->published().error(), QString::fromUtf8(PublishedTemplatesService::kTooLargeText));
  EXPECT_EQ(publishedRows(), 9);
  // Exactly the limit goes through, however the text escapes.
  EXPECT_TRUE(complete(ada->published().publish(QStringLiteral("task"), QStringLiteral("Full"),
                                                QString(900000, QChar('"')), QStringLiteral("full"))));
  EXPECT_EQ(publishedRows(), 10);

  // A fresh start reads the list back from the server, newest first.
  complete(ada->published().refresh());
  EXPECT_EQ(ada->published().mine().size(), 10u);
  // Full was published last, so it leads the list.
  EXPECT_EQ(ada->published().mine().front().name, QStringLiteral("Full"));
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

TEST_F(PublishedServerTest, ALinkCarriesTheNameTheAuthorGoesByNow) {
  // Ada renames herself on another device; this one still holds the old
  // name when she publishes.
  MemorySecretStore otherSecrets;
  // A second session on Ada's account, with its own secret store so that it shares nothing with
  // the first. The store is declared before the client because it has to outlive it.
  PublishedClient other(clientsOf(otherSecrets), timers);
  // The callback can be empty because SetUp has already confirmed this address.
  other.signIn(QStringLiteral("ada@example.com"), [](const QString&) {});
  complete(other.session->profile().setDisplayName(QStringLiteral("Ada Byron")));
  other.settle();
  {
    // Checks that the rename reached the accounts table before the test goes on. The inner scope
    // closes the connection before the publish.
    server::PgConnection db(server->conninfo());
    EXPECT_EQ(db.exec("SELECT display_name FROM accounts WHERE email = 'ada@example.com'").text(0, 0),
              QStringLiteral("Ada Byron"));
  }
  // The premise of the test: had this client already picked up the new name, the last check would
  // prove nothing.
  ASSERT_EQ(ada->session->profile().displayName(), QStringLiteral("Ada"));
  const auto made = complete(ada->published().publish(QStringLiteral("task"), QStringLiteral("Tea"),
                                                      QStringLiteral("{}"), QStringLiteral("tpl-1")));
  ASSERT_TRUE(made) << ada->published().error().value_or(QString()).toStdString();
  const auto fetched = complete(bea->published().fetchPublic(made->id));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->authorName, QStringLiteral("Ada Byron"));
}

}  // namespace
}  // namespace lumenfold::test
