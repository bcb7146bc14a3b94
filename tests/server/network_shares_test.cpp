/*
 * Runs several complete applications against one sync server and checks what each of them, and the
 * database, holds while projects are shared. A Person signs in through its own network cloud and
 * routes its sharing gateways through a HeldStore, which can keep listener news back and so leave
 * that person with an old list. The fixture owns the clock, the timers, the secret store and the
 * server that the persons of a test use together. Tests change something through one person's
 * service, wait until the others have heard of it, and read the tables directly where a person's
 * own view might be behind.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>

#include "models/canvas.h"
#include "models/goal.h"
#include "pg.h"
#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "server_harness.h"
#include "state/shares/invite_api.h"
#include "state/shares/share_gateways.h"
#include "state/shares/shares_service.h"
#include "state/sync/profile_service.h"
#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

// A document store whose listeners can be held back, as a device that has
// not heard of a change yet.
class HeldStore : public DocumentStore {
 public:
  // Keeps a reference, so the wrapped store has to live longer than this one. In Person this holds
  // because `device` is declared before `held` and is therefore destroyed after it.
  explicit HeldStore(DocumentStore& inner) : inner_(inner) {}
  QCoro::Task<std::vector<DocumentSnapshot>> query(const DocumentQuery& q) override {
    // Queries, single reads and commits pass straight through even while listeners are held, so a
    // device that has heard nothing can still write to the server and read from it.
    return inner_.query(q);
  }
  QCoro::Task<std::optional<DocumentSnapshot>> getDocument(const QString& c,
                                                           const QString& id) override {
    return inner_.getDocument(c, id);
  }
  QCoro::Task<> commit(const std::vector<DocumentWrite>& writes) override {
    return inner_.commit(writes);
  }
  std::unique_ptr<ListenerRegistration> listen(const DocumentQuery& q, SnapshotHandler onSnapshot,
                                               ErrorHandler onError) override {
    // The hold is decided when a snapshot arrives, not when the listener is registered, so `held`
    // can be switched while listeners run. Errors bypass the hold. The handler captures `this`, so
    // this store must not go while its registrations can still deliver.
    return inner_.listen(
        q,
        [this, onSnapshot](const QuerySnapshot& s) {
          if (held) {
            // The snapshot is kept for carries() to look into, and again inside a closure with the
            // handler of its own listener. Snapshots of different listeners can therefore wait in
            // one queue, in order of arrival.
            waiting.push_back({s, [onSnapshot, s] { onSnapshot(s); }});
          } else {
            onSnapshot(s);
          }
        },
        std::move(onError));
  }
  using Wanted = std::function<bool(const DocumentSnapshot&)>;
  void release() {
    // The flag is cleared first, so a snapshot arriving during delivery passes at once instead of
    // waiting in a queue nobody empties. std::exchange takes the whole queue out before the loop,
    // so a handler that touches `waiting` cannot upset the iteration.
    held = false;
    for (auto& w : std::exchange(waiting, {})) w.deliver();
  }
  // Whether a held snapshot carries a document that is wanted.
  bool holds(const Wanted& wanted) const {
    return std::any_of(waiting.begin(), waiting.end(), [&](const Waiting& w) { return carries(w, wanted); });
  }
  // Passes on the held snapshots in order up to the first that carries a
  // wanted document, while the rest stay held.
  void releaseThrough(const Wanted& wanted) {
    while (!waiting.empty()) {
      // Copied and taken off the queue before it is delivered, because the handler may lead to
      // another push_back, which could invalidate a reference into the vector.
      const Waiting w = waiting.front();
      waiting.erase(waiting.begin());
      w.deliver();
      // Tested after delivery, so the matching snapshot itself has been passed on. When none
      // matches, the loop ends with an empty queue. `held` is not changed either way, and later
      // snapshots go on queueing.
      if (carries(w, wanted)) return;
    }
  }
  // Clearing this by hand leaves the queued snapshots undelivered; release() clears it and
  // delivers them.
  bool held = false;

 private:
  struct Waiting {
    QuerySnapshot snapshot;
    std::function<void()> deliver;
  };
  // Looks at the changes of a snapshot only, so one without changes never matches.
  static bool carries(const Waiting& w, const Wanted& wanted) {
    return std::any_of(w.snapshot.changes.begin(), w.snapshot.changes.end(),
                       [&](const DocumentChange& c) { return wanted(c.document); });
  }
  std::vector<Waiting> waiting;

 private:
  DocumentStore& inner_;
};

// One person's application: a model, its sync engine and its sharing
// service, signed in to its own account of the sync server.
struct Person {
  // Builds from the network outwards: cloud, clients, device, sign-in, held store, gateways and
  // last the service. Sync and sharing start at the very end, when the uid is known and all that
  // the service refers to exists.
  Person(ServerHarness& server, MemorySecretStore& secrets, ManualTimers& timers,
         const QString& email) {
    auto cloud = std::make_shared<NetworkCloud>(server.url(QString()), &secrets);
    network = cloud.get();
    CloudClients clients;
    clients.backend = cloud;
    clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
    clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
    // Taken before the clients are moved into the device, since `clients.auth` is empty after
    // that. The profile gateway and the invite API below both need it.
    auth = clients.auth.get();
    device = std::make_unique<SyncDevice>(std::move(clients), timers);
    // Confirms the address with the code the server last issued for it, as a click on the mailed
    // link would. An empty code means there is nothing to apply, so no post is made.
    uid = device->signIn(email, [&server, email](const QString&) {
      const QString code = server.lastCode(email);
      if (!code.isEmpty()) server.post("/v1/accounts/applyCode", {{"code", code.toStdString()}});
    }, true);
    // Only the gateways built on this wrapper can be held back. The device, with its sync engine,
    // was built before the wrapper existed and keeps talking to the store directly, so a held
    // person can still push task edits.
    held = std::make_unique<HeldStore>(device->scripted);
    shareGateway = std::make_unique<CloudShareGateway>(device->meter, *held);
    inviteGateway = std::make_unique<CloudShareInviteGateway>(device->meter, *held);
    profileGateway = std::make_unique<CloudProfileGateway>(device->meter, *held, *auth);
    profiles = std::make_unique<CloudMemberProfiles>(device->meter, *profileGateway);
    api = std::make_unique<InviteApi>(*auth, server.url(QString()));
    // The service asks for the uid through a callback, which gives none until the account is
    // ready. A sign-in that is not finished therefore looks to it like nobody being signed in.
    AuthService* a = &device->auth;
    service = std::make_unique<SharesService>(SharesService::Deps{
        device->app, *shareGateway, *profiles, *device->sync,
        [a]() -> std::optional<QString> { return a->accountReady() ? a->uid() : std::nullopt; },
        *inviteGateway, {}, api->poster(), QStringLiteral("https://lumenfold.app")});
    device->sync->start();
    service->start();
  }
  ~Person() {
    // The service is disposed while its gateways still exist. The members are destroyed after this
    // body in reverse order of declaration, so the service goes first and `device`, which the
    // gateways and the held store refer to, goes after them.
    service->dispose();
    // A call still on its way ends before its cloud goes.
    spinUntil([this] { return network->callsInFlight() == 0; });
  }

  AppState& app() { return device->app; }
  // Having no role gives an empty string, so comparing the result with a role name simply fails.
  QString role(const QString& shareId) { return service->roleFor(shareId).value_or(QString()); }

  NetworkCloud* network = nullptr;
  AuthClient* auth = nullptr;
  std::unique_ptr<SyncDevice> device;
  QString uid;
  std::unique_ptr<HeldStore> held;
  std::unique_ptr<CloudShareGateway> shareGateway;
  std::unique_ptr<CloudShareInviteGateway> inviteGateway;
  std::unique_ptr<CloudProfileGateway> profileGateway;
  std::unique_ptr<CloudMemberProfiles> profiles;
  std::unique_ptr<InviteApi> api;
  std::unique_ptr<SharesService> service;
};

struct NetworkSharesTest : ::testing::Test {
  // Shared by all persons of a test, so edits on different devices are ordered by one time.
  // Declared before `timers`, which is built from it.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  // Persons are locals of the test bodies, so they are gone before the fixture destroys the server
  // and the secrets they point to.
  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  MemorySecretStore secrets;

  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests use `server` without asking
    // ok() again.
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
  }
  bool until(const std::function<bool()>& done, std::vector<Person*> people) {
    return untilAnswered(done, people, timers);
  }
  // Takes what follows the last slash: a link ending in /i/abc gives abc.
  static QString token(const QString& link) { return link.section(u'/', -1); }
  // The share document as the server holds it.
  SJson stored(const QString& shareId) {
    // Reads the row over a connection of its own, so the answer does not depend on what any person
    // has heard so far. Callers use it for shares that exist.
    server::PgConnection db(server->conninfo());
    return SJson::parse(db.exec("SELECT data::text FROM docs_shares WHERE parent = 'shares' AND id = $1",
                               {server::param(shareId)})
                            .text(0, 0)
                            .toStdString());
  }
  // Live documents of a record in a collection as the server holds them:
  // "live" when not a tombstone, "tombstone", or "none".
  std::string copyIn(const QString& collection, const QString& id) {
    server::PgConnection db(server->conninfo());
    // Both tables are searched by parent path, so one helper serves users/<uid>/goals as well as
    // shares/<id>/goals. A row flagged `removed` is treated like no row at all, while a tombstone
    // is a row still present whose data says deleted.
    const auto r = db.exec(
        "SELECT data->>'deleted' FROM (SELECT parent, id, data, removed FROM docs_users UNION ALL "
        "SELECT parent, id, data, removed FROM docs_shares) d WHERE parent = $1 AND id = $2 AND NOT removed",
        {server::param(collection), server::param(id)});
    if (r.rows() == 0) return "none";
    return r.text(0, 0) == u"true" ? "tombstone" : "live";
  }
};

// Follows one goal from a personal project into a share and out again, checking at each stage
// which collection holds it. The record has to move rather than be copied: with two live copies, a
// device could take up either one.
TEST_F(NetworkSharesTest, ASharedProjectHasOneCopyThatEveryDeviceOfItsOwnerEdits) {
  Person ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  Person bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const std::vector<Person*> both{&ann, &bob};
  // Ann's project is in her own collections before she shares it.
  const auto canvas = ann.app().createCanvas(QStringLiteral("Garden"));
  const auto goal = ann.app().createGoal(canvas->id, 0, 0);
  const auto dig = ann.app().addTask(QStringLiteral("Dig"), {}, goal->id);
  // Pushes the personal copies first. Without them on the server, the check for "none" after
  // sharing would pass without anything having been moved.
  ann.device->syncNow();
  const QString mine = QStringLiteral("users/") + ann.uid + u'/';
  ASSERT_EQ(copyIn(mine + QStringLiteral("goals"), goal->id), "live");
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ann.device->syncNow();
  const QString theirs = QStringLiteral("shares/") + share->id + u'/';
  for (const auto& [name, id] : std::vector<std::pair<QString, QString>>{
           {QStringLiteral("canvases"), canvas->id}, {QStringLiteral("goals"), goal->id},
           {QStringLiteral("tasks"), dig->id}}) {
    // A tombstone would fail here too: the personal rows have to be gone, not merely marked
    // deleted.
    EXPECT_EQ(copyIn(mine + name, id), "none") << name.toStdString();
    EXPECT_EQ(copyIn(theirs + name, id), "live") << name.toStdString();
  }
  ASSERT_TRUE(complete(ann.service->addMember(share->id, bob.uid)));
  ASSERT_TRUE(until([&] { return bob.service->pendingProjectInvites().size() == 1; }, both));
  ASSERT_TRUE(complete(bob.service->acceptInvite(share->id)));
  ASSERT_TRUE(until([&] { return bob.app().goalStore().byId(goal->id) != nullptr; }, both));

  // A personal copy of the task left over from before, and an older one.
  Json stray = dig->toJson();
  // Without a share id, and dated nine days before the fixture's clock, this passes for an
  // outdated personal copy. It is pushed through the gateway directly, so it does not come from an
  // edit in Ann's model.
  stray.erase("shareId");
  stray["updatedAt"] = "2026-03-01T12:00:00.000Z";
  stray["serverSeq"] = 1;
  complete(ann.device->gateway.push(mine + QStringLiteral("tasks"), {stray}));
  // Makes sure the stray copy was really stored, or its later absence would prove nothing.
  ASSERT_EQ(copyIn(mine + QStringLiteral("tasks"), dig->id), "live");

  // Ann's second device starts empty: it holds the share's copies only,
  // and takes the left-over one away.
  Person again(*server, secrets, timers, QStringLiteral("ann@example.com"));
  const std::vector<Person*> all{&ann, &bob, &again};
  // The shared and the personal copy lie in different collections and may arrive in either order.
  // The wait therefore asks for the shared versions in the model and for the stray row being gone
  // from the server.
  ASSERT_TRUE(until([&] {
    const auto g = again.app().goalStore().byId(goal->id);
    const auto t = again.app().taskStore().byId(dig->id);
    return g && g->shareId == share->id && t && t->shareId == share->id &&
           copyIn(mine + QStringLiteral("tasks"), dig->id) == "none";
  }, all));

  // An edit there reaches Bob, and Ann's first device keeps the goal shared.
  clock.advance(std::chrono::seconds(5));
  // Made after the clock moved five seconds, so this name is the newer one wherever it meets the
  // old. The clock stands still unless it is told to move.
  again.app().renameGoal(again.app().goalStore().byId(goal->id), QStringLiteral("Beds"));
  ASSERT_TRUE(until([&] {
    const auto onBob = bob.app().goalStore().byId(goal->id);
    // `goal` is the object in the first device's own store, so reading its name shows what has
    // arrived there.
    return onBob && onBob->name == u"Beds" && goal->name == u"Beds";
  }, all));
  EXPECT_EQ(goal->shareId, share->id);
  EXPECT_EQ(again.app().goalStore().byId(goal->id)->shareId, share->id);

  // Moved to a personal project, the goal leaves the share: Bob's copy goes,
  // and both of Ann's devices hold it as hers.
  const auto home = ann.app().createCanvas(QStringLiteral("Home"));
  clock.advance(std::chrono::seconds(5));
  ann.app().moveGoalToCanvas(goal, home->id);
  // The move clears the share id on Ann's device at once, before any sync has run.
  ASSERT_FALSE(goal->shareId);
  ASSERT_TRUE(until([&] {
    // anyById is needed because Bob's record is expected to be still present but marked deleted.
    const auto onBob = bob.app().goalStore().anyById(goal->id);
    const auto onAgain = again.app().goalStore().byId(goal->id);
    return onBob && onBob->deleted && onAgain && !onAgain->shareId && onAgain->canvasId == home->id;
  }, all));
  // In the share the goal ends as a tombstone, unlike the personal rows after sharing, which were
  // removed outright.
  EXPECT_EQ(copyIn(theirs + QStringLiteral("goals"), goal->id), "tombstone");
  EXPECT_EQ(copyIn(mine + QStringLiteral("goals"), goal->id), "live");
  EXPECT_FALSE(goal->deleted);
}

// One long test because each stage starts from what the one before left behind: share, invite,
// join, edit, lose the right to edit, leave, return and delete.
TEST_F(NetworkSharesTest, TwoAccountsShareAProjectEndToEnd) {
  Person ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  Person bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const std::vector<Person*> both{&ann, &bob};

  // Ann shares a project canvas with a goal and a task.
  const auto canvas = ann.app().createCanvas(QStringLiteral("Garden"));
  const auto goal = ann.app().createGoal(canvas->id, 0, 0);
  const auto dig = ann.app().addTask(QStringLiteral("Dig"), {}, goal->id);
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share) << ann.service->error().value_or(QString()).toStdString();
  // Only the canvas is shared by the call, yet its goal and that goal's task must carry the share
  // id as well.
  EXPECT_EQ(canvas->shareId, share->id);
  EXPECT_EQ(goal->shareId, share->id);
  EXPECT_EQ(dig->shareId, share->id);
  ann.device->syncNow();

  // A link, and an e-mail invitation that the server mails.
  const std::optional<QString> link = complete(ann.service->ensureInviteLink(share->id));
  ASSERT_TRUE(link);
  EXPECT_EQ(complete(ann.service->ensureInviteLink(share->id)), link) << "the same link";
  EXPECT_TRUE(isInviteToken(token(*link)));
  // The address has blanks and capitals, and the outbox is then searched for its trimmed
  // lower-case form. Asking for the role `owner` does not grant it, as the pending invitation
  // below shows.
  ASSERT_TRUE(complete(ann.service->sendEmailInvite(share->id, QStringLiteral(" Cy@Example.com "),
                                                    QStringLiteral("owner"))));
  {
    server::PgConnection db(server->conninfo());
    EXPECT_EQ(db.exec("SELECT count(*) FROM mail_outbox WHERE recipient = 'cy@example.com'")
                  .integer(0, 0),
              1);
  }
  const auto pending = complete(ann.service->pendingEmailInvites(share->id));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].role, QStringLiteral("editor")) << "the project's default role";
  // Only its owner revokes an invitation.
  EXPECT_FALSE(complete(bob.service->revokeEmailInvite(pending[0].token)));
  EXPECT_EQ(complete(ann.service->pendingEmailInvites(share->id)).size(), 1u);
  EXPECT_TRUE(complete(ann.service->revokeEmailInvite(pending[0].token)));
  EXPECT_TRUE(complete(ann.service->pendingEmailInvites(share->id)).empty());

  // Bob previews and joins; the project reaches him.
  const auto preview = complete(bob.service->previewInviteLink(token(*link)));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->name, QStringLiteral("Garden"));
  EXPECT_EQ(preview->shareId, share->id);
  ASSERT_TRUE(complete(bob.service->joinShareByToken(token(*link))))
      << bob.service->error().value_or(QString()).toStdString();
  ASSERT_TRUE(until([&] { return bob.app().taskStore().byId(dig->id) != nullptr; }, both));
  // A join by link makes Bob an editor straight away, without the `invited` stage that addMember
  // leads to.
  EXPECT_EQ(bob.role(share->id), QStringLiteral("editor"));
  ASSERT_TRUE(until([&] { return ann.role(share->id) == u"owner" &&
                                 ann.service->shareById(share->id)->roleOf(bob.uid); }, both));

  // Both edit; each edit reaches the other through the listeners.
  const auto water = bob.app().addTask(QStringLiteral("Water"), {}, goal->id);
  // A new task takes the share from the goal it is added to, also on the device of a member who is
  // not the owner.
  EXPECT_EQ(water->shareId, share->id);
  renameTask(*ann.device, clock, dig->id, QStringLiteral("Dig deeper"));
  ASSERT_TRUE(until([&] {
    const auto onAnn = ann.app().taskStore().byId(water->id);
    const auto onBob = bob.app().taskStore().byId(dig->id);
    return onAnn && onBob && onBob->name == u"Dig deeper";
  }, both));

  // Ann makes Bob a viewer while Bob has not heard of it: his next change
  // is refused by the server and taken back on his device.
  bob.held->held = true;
  ASSERT_TRUE(complete(ann.service->setMemberRole(share->id, bob.uid, QStringLiteral("viewer"))));
  renameTask(*bob.device, clock, dig->id, QStringLiteral("Bob's name"));
  bob.device->syncNow();
  // The refused name gives way to the server's, and the record is no longer dirty, so the same
  // edit is not waiting to be pushed again.
  EXPECT_EQ(bob.app().taskStore().byId(dig->id)->name, QStringLiteral("Dig deeper"));
  EXPECT_FALSE(bob.app().taskStore().byId(dig->id)->dirty);
  EXPECT_EQ(bob.device->sync->refusal(), QStringLiteral("View only — ask the owner for edit access."));
  bob.held->release();
  ASSERT_TRUE(until([&] { return bob.role(share->id) == u"viewer"; }, both));
  EXPECT_FALSE(bob.app().canEditShare(share->id));

  // Bob leaves: his copies go; Ann's share no longer lists him.
  ASSERT_TRUE(complete(bob.service->leaveShare(share->id)));
  // anyById would find records marked deleted as well, so this shows that leaving takes the copies
  // off the device altogether.
  EXPECT_FALSE(bob.app().taskStore().anyById(dig->id));
  EXPECT_FALSE(bob.app().canvasStore().anyById(canvas->id));
  ASSERT_TRUE(until([&] { return !ann.service->shareById(share->id)->roleOf(bob.uid); }, both));

  // Bob comes back by the link; Ann deletes the share and his copies go.
  ASSERT_TRUE(complete(bob.service->joinShareByToken(token(*link))));
  ASSERT_TRUE(until([&] { return bob.app().taskStore().byId(dig->id) != nullptr; }, both));
  ASSERT_TRUE(complete(ann.service->deleteShare(share->id)));
  ASSERT_TRUE(until([&] { return !bob.app().taskStore().anyById(dig->id) &&
                                 !bob.service->shareById(share->id); }, both));
  EXPECT_FALSE(bob.app().goalStore().anyById(goal->id));
  EXPECT_TRUE(complete(ann.service->pendingEmailInvites(share->id)).empty());
}

TEST_F(NetworkSharesTest, MembersByAddressAndTheTwentyFirstMember) {
  Person ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  Person bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const auto canvas = ann.app().createCanvas(QStringLiteral("Choir"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);

  struct Case {
    QString email;
    std::optional<QString> error;
  };
  // The order of the rows matters: the third adds Bob, and the fourth then finds him already
  // there. A row without a text expects success and also expects error() to be empty again,
  // although the row before it failed.
  for (const Case& c : std::vector<Case>{
           {QStringLiteral("nobody@example.com"), QStringLiteral("No account uses that email address.")},
           {QStringLiteral("ANN@example.com "), QStringLiteral("That's your own email address.")},
           {QStringLiteral("  Bob@Example.com"), std::nullopt},
           {QStringLiteral("bob@example.com"), QStringLiteral("They're already a member of this share.")}}) {
    EXPECT_EQ(complete(ann.service->addMemberByEmail(share->id, c.email)), !c.error) << c.email.toStdString();
    EXPECT_EQ(ann.service->error(), c.error) << c.email.toStdString();
  }
  // Being added gives Bob the role `invited` and no more; he becomes an editor when he accepts.
  EXPECT_EQ(ann.service->shareById(share->id)->roleOf(bob.uid), QStringLiteral("invited"));

  // Bob accepts the invitation he sees.
  ASSERT_TRUE(until([&] { return bob.service->pendingProjectInvites().size() == 1; }, {&ann, &bob}));
  ASSERT_TRUE(complete(bob.service->acceptInvite(share->id)));
  EXPECT_EQ(bob.role(share->id), QStringLiteral("editor"));

  // Eighteen more make twenty; a twenty-first by link is turned away.
  for (int i = 0; i < 18; ++i) {
    // Ann and Bob are the first two, so 2 + 18 = 20. These uids never accept anything, which shows
    // that invited members count towards the limit like joined ones.
    ASSERT_TRUE(complete(ann.service->addMember(share->id, QStringLiteral("someone-else-%1-xxxxxxxxxx").arg(i))));
  }
  const std::optional<QString> link = complete(ann.service->ensureInviteLink(share->id));
  ASSERT_TRUE(link);
  Person cy(*server, secrets, timers, QStringLiteral("cy@example.com"));
  // Until the account is ready the service is given no uid, so the join has to wait if it is to be
  // refused for the limit.
  ASSERT_TRUE(spinUntil([&] { return cy.device->auth.accountReady(); }));
  // The text as the refusal says it: cy's own first list may land right
  // after it and clear it.
  std::optional<QString> said;
  QObject::connect(cy.service.get(), &SharesService::changed, cy.service.get(), [&] {
    if (cy.service->error()) said = cy.service->error();
  });
  EXPECT_FALSE(complete(cy.service->joinShareByToken(link->section(u'/', -1))));
  EXPECT_EQ(said, QStringLiteral("This share is full (20 members)."));
}

// Freezes Ann's list at a chosen moment and lets her make changes from it. The stored document
// comes out right only if a change is applied to the members the server holds now, instead of her
// whole list being written back.
TEST_F(NetworkSharesTest, AnOlderListOfTheShareUndoesNoChangeOfItsMembers) {
  Person ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  Person bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const std::vector<Person*> both{&ann, &bob};
  const auto canvas = ann.app().createCanvas(QStringLiteral("Choir"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  // These three uids stand for members who never act, so nothing but Ann's calls changes their
  // entries.
  const QString zed = QStringLiteral("zed-xxxxxxxxxxxxxxxxxxxx");
  const QString xan = QStringLiteral("xan-xxxxxxxxxxxxxxxxxxxx");
  const QString yul = QStringLiteral("yul-xxxxxxxxxxxxxxxxxxxx");
  ASSERT_TRUE(complete(ann.service->addMember(share->id, bob.uid)));
  ASSERT_TRUE(complete(ann.service->addMember(share->id, zed)));
  ASSERT_TRUE(until([&] { return bob.service->pendingProjectInvites().size() == 1; }, both));
  // Zed has to be in Ann's own list before the hold begins, because she changes his role later
  // while working from an old one.
  ASSERT_TRUE(until([&] { return ann.service->shareById(share->id)->roleOf(zed).has_value(); }, both));

  // Ann hears that Bob accepted only after she has added Xan and Bob has
  // left again: that list is older than both.
  ann.held->held = true;
  ASSERT_TRUE(complete(bob.service->acceptInvite(share->id)));
  // Matches the share as it is after Bob accepted and before he left. The members entry is checked
  // for being present and an object before his role is read from it.
  const HeldStore::Wanted bobAccepted = [&](const DocumentSnapshot& d) {
    const Json* members = json::find(d.data, "members");
    return d.id == share->id && members && members->is_object() &&
           json::text(*members, bob.uid.toStdString()) == u"editor";
  };
  // Waits until that state is in the queue before going on. Otherwise Xan's addition or Bob's
  // leaving could overtake it, and a snapshot with Bob as editor and no Xan might never come.
  ASSERT_TRUE(until([&] { return ann.held->holds(bobAccepted); }, both));
  ASSERT_TRUE(complete(ann.service->addMember(share->id, xan)));
  ASSERT_TRUE(complete(bob.service->leaveShare(share->id)));
  // Ann now sees Bob as an editor and no Xan, while the server has Xan and no Bob. Later snapshots
  // stay queued.
  ann.held->releaseThrough(bobAccepted);
  // Lists apply one after another: the one held back is in once Bob is an
  // editor there, not when an older one has passed.
  ASSERT_TRUE(until([&] {
    const auto head = ann.service->shareById(share->id);
    return head && !head->roleOf(xan) && head->roleOf(bob.uid) == u"editor";
  }, both)) << "Ann's list is the older one now";

  // Her next changes, made on that list, keep Xan and do not bring Bob back.
  ASSERT_TRUE(complete(ann.service->addMember(share->id, yul)));
  ASSERT_TRUE(complete(ann.service->setMemberRole(share->id, zed, QStringLiteral("viewer"))));
  const SJson data = stored(share->id);
  // The whole object is compared, so Bob coming back would fail as surely as Xan missing. A role
  // set before acceptance is kept as `invited:viewer`, while plain `invited` is what Bob had
  // before he became an editor.
  EXPECT_EQ(data["members"], (SJson{{ann.uid.toStdString(), "owner"},
                                   {zed.toStdString(), "invited:viewer"},
                                   {xan.toStdString(), "invited"},
                                   {yul.toStdString(), "invited"}}))
      << data.dump();
  std::vector<std::string> uids = data["memberUids"];
  // memberUids has to name the same people as `members`, but their order is not checked, so both
  // sides are sorted.
  std::sort(uids.begin(), uids.end());
  std::vector<std::string> expected{ann.uid.toStdString(), zed.toStdString(), xan.toStdString(),
                                    yul.toStdString()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(uids, expected);

  // Once Ann hears the rest, her list is the stored one.
  ann.held->release();
  ASSERT_TRUE(until([&] {
    const auto head = ann.service->shareById(share->id);
    return head && head->roleOf(xan) && !head->roleOf(bob.uid);
  }, both));
}

TEST_F(NetworkSharesTest, ARoleChangedOnAnOlderListDoesNotBringBackAMemberWhoLeft) {
  Person ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  Person bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const std::vector<Person*> both{&ann, &bob};
  const auto canvas = ann.app().createCanvas(QStringLiteral("Choir"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ASSERT_TRUE(complete(ann.service->addMember(share->id, bob.uid)));
  ASSERT_TRUE(until([&] { return bob.service->pendingProjectInvites().size() == 1; }, both));
  ASSERT_TRUE(complete(bob.service->acceptInvite(share->id)));
  ASSERT_TRUE(until([&] { return ann.service->shareById(share->id)->roleOf(bob.uid) == u"editor"; }, both));

  // Bob leaves before Ann hears of it; she then makes him a viewer.
  ann.held->held = true;
  ASSERT_TRUE(complete(bob.service->leaveShare(share->id)));
  // Confirms that Ann's list is out of date. If it already lacked Bob, the next call would not
  // test anything.
  ASSERT_EQ(ann.service->shareById(share->id)->roleOf(bob.uid), QStringLiteral("editor"));
  // The call succeeds although there is nobody left to change; what matters is that neither stored
  // field gains Bob again.
  EXPECT_TRUE(complete(ann.service->setMemberRole(share->id, bob.uid, QStringLiteral("viewer"))));
  const SJson data = stored(share->id);
  EXPECT_EQ(data["members"], (SJson{{ann.uid.toStdString(), "owner"}})) << data.dump();
  EXPECT_EQ(data["memberUids"], SJson::array({ann.uid.toStdString()}));

  ann.held->release();
  ASSERT_TRUE(until([&] { return !ann.service->shareById(share->id)->roleOf(bob.uid); }, both));
  EXPECT_FALSE(bob.service->shareById(share->id));
  EXPECT_FALSE(bob.app().canvasStore().anyById(canvas->id));
}

TEST_F(NetworkSharesTest, AnEmailInvitationIsForItsAddressAndIsUsedOnce) {
  Person ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  Person bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  Person cy(*server, secrets, timers, QStringLiteral("cy@example.com"));
  const std::vector<Person*> all{&ann, &bob, &cy};
  const auto canvas = ann.app().createCanvas(QStringLiteral("Choir"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ASSERT_TRUE(complete(ann.service->sendEmailInvite(share->id, QStringLiteral("Bob@Example.com"),
                                                    QStringLiteral("viewer"))));
  // The link comes from the mail in the outbox.
  QString mailed;
  {
    server::PgConnection db(server->conninfo());
    // The pattern picks the mail with an invitation link, since mail to the same address may also
    // carry a /verify link.
    const auto mail =
        db.exec("SELECT body FROM mail_outbox WHERE recipient = 'bob@example.com' AND body LIKE '%/i/%'");
    ASSERT_EQ(mail.rows(), 1);
    // Captures exactly 28 characters from the URL-safe alphabet. A shorter token would not match,
    // and captured(1) would then be empty.
    static const QRegularExpression link(QStringLiteral("/i/([A-Za-z0-9_-]{28})"));
    mailed = link.match(mail.text(0, 0)).captured(1);
  }
  ASSERT_TRUE(isInviteToken(mailed));

  // The same text answers a wrong address and a token already used, so Cy does not learn from it
  // that the invitation is meant for someone else.
  const QString gone = QStringLiteral("This invite link is no longer available.");
  EXPECT_FALSE(complete(cy.service->previewInviteLink(mailed))) << "another address";
  EXPECT_EQ(cy.service->error(), gone);
  EXPECT_FALSE(complete(cy.service->joinShareByToken(mailed)));
  // A preview does not use the invitation up: Bob joins with the same token afterwards.
  const auto preview = complete(bob.service->previewInviteLink(mailed));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->name, QStringLiteral("Choir"));
  ASSERT_TRUE(complete(bob.service->joinShareByToken(mailed)));
  // The invitation carries its own role, so Bob arrives as a viewer and not as the editor a plain
  // link makes.
  ASSERT_TRUE(until([&] { return bob.role(share->id) == u"viewer"; }, all));
  EXPECT_FALSE(bob.app().canEditShare(share->id));
  EXPECT_TRUE(complete(ann.service->pendingEmailInvites(share->id)).empty()) << "used up";
  EXPECT_FALSE(complete(bob.service->joinShareByToken(mailed)));
  EXPECT_EQ(bob.service->error(), gone);
  EXPECT_FALSE(cy.service->shareById(share->id));
}

}  // namespace
}  // namespace lumenfold::test
