/*
 * Exercises sharing from the role and token helpers up to whole operations on a signed-in device.
 * Share documents are written straight to the in-process cloud as if by other accounts, and the
 * service takes them up through its watch or an explicit refresh. Invite requests go to a callback
 * that records the path and returns a preset answer, while profile fetches read one stored
 * document. The tests then read the service's lists and error text, and count committed batches to
 * see that a refusal wrote nothing.
 */
#include <gtest/gtest.h>

#include "../sync/sync_fixture.h"
#include "state/services/tag_inheritance_service.h"
#include "state/shares/share_gateways.h"
#include "state/shares/shares_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

TEST(ShareHeadTest, RoleHelpersTokensAndLabels) {
  // The last two fields are the roles an invitee gets on accepting. A suffix, as in
  // invited:viewer, decides for both kinds. The other texts fall back by kind, viewer for an event
  // and editor for a task, so a plain viewer becomes editor on a task.
  struct Role {
    std::optional<QString> role;
    bool invited;
    QString invitedRole;
    QString acceptedForEvent;
    QString acceptedForTask;
  };
  for (const Role& r : std::vector<Role>{
           {QStringLiteral("invited"), true, "invited:editor", "viewer", "editor"},
           {QStringLiteral("invited:editor"), true, "invited:editor", "editor", "editor"},
           {QStringLiteral("invited:viewer"), true, "invited:editor", "viewer", "viewer"},
           {QStringLiteral("viewer"), false, "invited:viewer", "viewer", "editor"},
           {QStringLiteral("owner"), false, "invited:editor", "viewer", "editor"},
           {QStringLiteral("Invited"), false, "invited:editor", "viewer", "editor"},
           {std::nullopt, false, "invited:editor", "viewer", "editor"}}) {
    const QString name = r.role.value_or(QStringLiteral("none"));
    EXPECT_EQ(ShareHead::isInvitedRole(r.role), r.invited) << name.toStdString();
    // Only the exact text viewer gives a viewer invitation here; invited:viewer is not a plain
    // role and gives invited:editor like the rest.
    EXPECT_EQ(ShareHead::invitedRoleFor(r.role.value_or(QString())), r.invitedRole) << name.toStdString();
    EXPECT_EQ(ShareHead::acceptedRoleFor(QStringLiteral("event"), r.role.value_or(QString())),
              r.acceptedForEvent)
        << name.toStdString();
    EXPECT_EQ(ShareHead::acceptedRoleFor(QStringLiteral("task"), r.role.value_or(QString())),
              r.acceptedForTask)
        << name.toStdString();
  }

  // Tokens differ from call to call, so many are tried: one sample could miss a character that
  // isInviteToken refuses.
  for (int i = 0; i < 200; ++i) {
    const QString token = newInviteToken();
    ASSERT_TRUE(isInviteToken(token)) << token.toStdString();
  }
  EXPECT_NE(newInviteToken(), newInviteToken());
  // Wrong lengths, the +, / and = of standard Base64, path parts and a line break are all refused.
  for (const char* bad : {"", "AAAAAAAAAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                          "AAAAAAAAAAAAAAAAAAAAAAAAAA+/", "AAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                          "../../AAAAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAAAAAA\nA"}) {
    EXPECT_FALSE(isInviteToken(QString::fromUtf8(bad))) << bad;
  }

  // With the second field empty the label is the e-mail, and without that the first six characters
  // of the id: abcdefgh shows as abcdef, while the shorter abc shows whole.
  EXPECT_EQ((MemberProfile{QStringLiteral("abcdefgh"), QStringLiteral(""), QStringLiteral(""), {}}).label(),
            QStringLiteral("abcdef"));
  EXPECT_EQ((MemberProfile{QStringLiteral("abc"), {}, QStringLiteral("a@b.c"), {}}).label(),
            QStringLiteral("a@b.c"));
  EXPECT_EQ((MemberProfile{QStringLiteral("abc"), {}, {}, {}}).label(), QStringLiteral("abc"));

  // The cache form, and what it refuses.
  ShareHead head;
  head.id = QStringLiteral("s");
  head.members = {{QStringLiteral("b"), QStringLiteral("owner")}, {QStringLiteral("a"), QStringLiteral("invited")}};
  // The JSON keeps the members in their own order, b before a, while memberUids sorts them. An
  // empty name and ownerUid are written too, not left out.
  EXPECT_EQ(head.toJson().dump(),
            R"({"id":"s","name":"","ownerUid":"","members":{"b":"owner","a":"invited"},"kind":"project"})");
  EXPECT_EQ(head.memberUids(), (QStringList{"a", "b"}));
  // A missing kind reads as project, but a kind of the wrong type throws.
  EXPECT_EQ(ShareHead::fromJson(Json{{"id", "x"}}).kind, QStringLiteral("project"));
  for (const char* bad : {R"({"name":"n"})", R"({"id":"x","members":{"a":1}})",
                          R"({"id":"x","preview":[1]})", R"({"id":"x","kind":3})"}) {
    EXPECT_THROW(ShareHead::fromJson(Json::parse(bad)), Error) << bad;
  }
}

// The sharing service of a signed-in device on an in-process cloud, with
// the invite web API answered by the test.
struct SharesServiceTest : SignedInDeviceTest {
  struct FailingProfiles : MemberProfileGateway {
    QCoro::Task<std::optional<Json>> fetch(const QString&) override { co_return stored; }
    QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString&) override {
      throw CloudError(QStringLiteral("unavailable"));
      // This line is never reached, but a co_return makes the function a coroutine, so the error
      // comes out when the task is awaited and not at the call.
      co_return std::nullopt;
    }
    // The public profile document every look-up finds.
    std::optional<Json> stored;
  };

  void SetUp() override {
    SignedInDeviceTest::SetUp();
    shares = std::make_unique<CloudShareGateway>(device->meter, device->scripted);
    invites = std::make_unique<CloudShareInviteGateway>(device->meter, device->scripted);
    AuthService* a = &device->auth;
    // The callbacks read the fixture or the auth service at each call, so a test can change
    // policy, friends or answer after SetUp and the next call sees the new value.
    service = std::make_unique<SharesService>(SharesService::Deps{
        device->app, *shares, profiles, *device->sync,
        [a]() -> std::optional<QString> { return a->accountReady() ? a->uid() : std::nullopt; },
        *invites, InvitePolicySource{[this] { return policy; }, [this] { return friends; }},
        [this](QString path, Json body) -> QCoro::Task<InviteResponse> {
          posted.push_back(path);
          co_return InviteResponse(answer);  // QCoro moves what it returns
        },
        QStringLiteral("https://lumenfold.app")});
    service->start();
    drain();
  }
  void TearDown() override {
    // Disposes the service while the fixture members its callbacks read still exist. The pointer
    // is null if SetUp ended before creating it.
    if (service) service->dispose();
  }
  // A share document as another account's client would have written it.
  void putShare(const QString& id, Json members, Json extra = Json::object()) {
    // Lists the keys of members, so a map of me to viewer gives an array holding just me.
    Json uids = Json::array();
    for (auto it = members.begin(); it != members.end(); ++it) uids.push_back(it.key());
    Json data{{"name", "Shared"}, {"ownerUid", "someone"}, {"members", members}, {"kind", "project"},
              {"memberUids", uids}};
    // Merged last and replacing whole top-level keys, which is how a test sets another owner or
    // kind.
    data.update(extra);
    complete(device->scripted.commit({DocumentWrite{QStringLiteral("shares"), id, data}}));
  }

  FailingProfiles profiles;
  std::unique_ptr<CloudShareGateway> shares;
  std::unique_ptr<CloudShareInviteGateway> invites;
  // Declared after profiles and both gateways, so it is destroyed before the objects it was built
  // from.
  std::unique_ptr<SharesService> service;
  InviteResponse answer{200, "{}"};
  QStringList posted;
  QString policy = QStringLiteral("everyone");
  QStringList friends;
};

TEST_F(SharesServiceTest, PendingInvitationsByKindAndPolicy) {
  const std::string me = uid.toStdString();
  // The role decides between pending and active: p, t and x carry invited roles, while the viewer
  // role on e counts as accepted. A kind such as odd is listed with the project invitations.
  putShare(QStringLiteral("p"), Json{{me, "invited"}}, Json{{"ownerUid", "friend"}});
  putShare(QStringLiteral("t"), Json{{me, "invited:viewer"}}, Json{{"kind", "task"}});
  putShare(QStringLiteral("x"), Json{{me, "invited:editor"}}, Json{{"kind", "odd"}});
  putShare(QStringLiteral("e"), Json{{me, "viewer"}}, Json{{"kind", "event"}});
  complete(service->refresh());
  const auto ids = [](const std::vector<SharesService::SharePtr>& list) {
    QStringList out;
    for (const auto& s : list) out.append(s->id);
    return out;
  };
  EXPECT_EQ(ids(service->pendingInvites()), (QStringList{"p", "t", "x"}));
  EXPECT_EQ(ids(service->pendingProjectInvites()), (QStringList{"p", "x"}));
  EXPECT_EQ(ids(service->pendingTaskInvites()), QStringList{"t"});
  EXPECT_EQ(ids(service->activeShares()), QStringList{"e"});
  EXPECT_EQ(ids(service->materializingEventInvites()), QStringList{"e"}) << "its event has not come";
  EXPECT_FALSE(service->canEdit(QStringLiteral("p"))) << "an invitee edits nothing";

  policy = QStringLiteral("friends");
  friends = {QStringLiteral("friend")};
  // No refresh is needed, since the policy is applied when the list is asked for. Only p is owned
  // by friend; t and x have the default owner someone.
  EXPECT_EQ(ids(service->pendingInvites()), QStringList{"p"});
  EXPECT_EQ(service->shares().size(), 4u) << "the others stay in the list";
}

TEST_F(SharesServiceTest, AnUnreadableShareDocumentKeepsTheListAndItsRecordsUntilItReadsAgain) {
  const std::string me = uid.toStdString();
  putShare(QStringLiteral("good"), Json{{me, "viewer"}});
  putShare(QStringLiteral("mine"), Json{{me, "editor"}});
  drain();
  ASSERT_EQ(service->shares().size(), 2u);
  const auto canvas = device->app.createCanvas(QStringLiteral("Choir"));
  // Ties the canvas to the share by hand, so that after the sync there is a clean record that
  // dropping the share could take away.
  canvas->shareId = QStringLiteral("mine");
  device->app.touch({canvas});
  device->syncNow();
  ASSERT_FALSE(canvas->dirty) << "the share holds it";

  // A role that is not text: neither the watch nor a refresh drops the share.
  putShare(QStringLiteral("mine"), Json{{me, 5}});
  drain();
  complete(service->refresh());
  EXPECT_EQ(service->error(), QStringLiteral("Couldn't refresh shares — check your connection."));
  ASSERT_EQ(service->shares().size(), 2u);
  // The role read before the bad write still stands, and the error text stays until a refresh can
  // read the whole list.
  EXPECT_EQ(service->roleFor(QStringLiteral("mine")), QStringLiteral("editor"));
  EXPECT_TRUE(device->app.canvasStore().byId(canvas->id)) << "its records stay";

  // Mended, it applies like any other.
  putShare(QStringLiteral("mine"), Json{{me, "viewer"}});
  drain();
  EXPECT_EQ(service->roleFor(QStringLiteral("mine")), QStringLiteral("viewer"));
  complete(service->refresh());
  EXPECT_FALSE(service->error());

  // A later list clears only its own failure, not what an action just said.
  Task::Args child;
  child.parentId = QStringLiteral("p");
  const auto subtask = device->make.task(QStringLiteral("Step"), child);
  EXPECT_FALSE(complete(service->shareTask(subtask)));
  complete(service->refresh());
  EXPECT_EQ(service->error(), QStringLiteral("Subtasks share through their parent task."));

  // The cached list is whole JSON; one bad entry makes it read as empty.
  complete(device->app.setSetting(QStringLiteral("shares:other"),
                                  QStringLiteral(R"([{"id":"a"},{"id":5}])")));
  // Entry a is well formed but goes down with its neighbour, whose id is a number: the list is
  // read whole or not at all.
  EXPECT_TRUE(complete(SharesService::cachedShares(device->app, QStringLiteral("other"))).empty());
}

TEST_F(SharesServiceTest, AProfilePhotoThatIsNotBase64GivesNoPhoto) {
  struct Case {
    const char* photo;
    std::optional<QByteArray> expected;
  };
  for (const Case& c : {Case{"aGVsbG8=", QByteArray("hello")}, Case{"not base64!", std::nullopt},
                        Case{"", std::nullopt}}) {
    // The cases all ask for the same account id, so local state is reset first to keep an earlier
    // profile from answering.
    service->resetLocal();
    profiles.stored = Json{{"displayName", "Ann"}, {"photo", c.photo}};
    const MemberProfile profile = complete(service->profileOf(QStringLiteral("ann-uid")));
    // The expected value is the decoded bytes, aGVsbG8= being hello. An empty text gives no photo
    // instead of an empty byte array.
    EXPECT_EQ(profile.photo, c.expected) << c.photo;
  }
}

TEST_F(SharesServiceTest, AViewerCannotChangeTagsModeOrQuietOfASharedRecord) {
  putShare(QStringLiteral("s"), Json{{uid.toStdString(), "viewer"}});
  complete(service->refresh());
  ASSERT_EQ(service->roleFor(QStringLiteral("s")), QStringLiteral("viewer"));
  ASSERT_FALSE(device->app.canEditShare(QStringLiteral("s")));
  // No share id at all allows editing, while an id missing from the known shares refuses it.
  EXPECT_TRUE(device->app.canEditShare(std::nullopt));
  EXPECT_FALSE(device->app.canEditShare(QStringLiteral("unknown"))) << "a share it does not know";

  Task::Args args;
  args.sync.shareId = QStringLiteral("s");
  const auto task = device->make.task(QStringLiteral("t"), args);
  Event::Args eventArgs;
  eventArgs.sync.shareId = QStringLiteral("s");
  const auto event = device->make.event(QStringLiteral("e"), DateTime::local(2026, 3, 10, 9), eventArgs);
  const auto label = device->app.createTag(TagKind::Label, QStringLiteral("Label"));
  const auto mode = device->app.createTag(TagKind::Mode, QStringLiteral("Mode"));
  // Set on the record directly, before the snapshot, so that removeLabel would have a label to
  // take off if the role check let it through. The JSON, the edit count and the dirty flags would
  // then show the change.
  task->labelIds = {label->id};
  const Json before = task->toJson();
  const int edits = event->editCount;
  device->app.addLabel(task, label->id);
  device->app.removeLabel(task, label->id);
  device->app.setMode(task, mode->id);
  device->app.clearMode(task);
  device->app.markEventQuiet(*event);
  EXPECT_EQ(task->toJson(), before);
  EXPECT_EQ(event->editCount, edits);
  EXPECT_FALSE(task->dirty);
  EXPECT_FALSE(event->dirty);
}

TEST_F(SharesServiceTest, RefusalsComeBeforeAnyWriteAndALookUpFailureStopsTheInvitation) {
  Task::Args parent;
  parent.parentId = QStringLiteral("p");
  Task::Args series;
  series.recurrence = Recurrence(RecurrenceFreq::daily);
  Event::Args inCalendar;
  inCalendar.calendarId = QStringLiteral("c");
  const auto subtask = device->make.task(QStringLiteral("sub"), parent);
  const auto repeating = device->make.task(QStringLiteral("rep"), series);
  const auto calendared = device->make.event(QStringLiteral("cal"), DateTime::local(2026, 3, 10, 9), inCalendar);
  // Baseline for the three refusals below, each of which rests on a field of the record: parentId,
  // recurrence or calendarId.
  const std::size_t batches = device->scripted.batches.size();

  EXPECT_FALSE(complete(service->shareTask(subtask)));
  EXPECT_EQ(service->error(), QStringLiteral("Subtasks share through their parent task."));
  EXPECT_FALSE(complete(service->shareTask(repeating)));
  EXPECT_EQ(service->error(), QStringLiteral("Recurring tasks can't be shared."));
  EXPECT_FALSE(complete(service->shareEvent(calendared)));
  EXPECT_EQ(service->error(), QStringLiteral("Events in a calendar can't be shared — remove the event "
                                             "from the calendar first (or flatten the calendar)."));
  EXPECT_EQ(device->scripted.batches.size(), batches) << "nothing written";

  // A share of my own; the invitee's address cannot be looked up.
  const auto task = device->make.task(QStringLiteral("plain"));
  const auto share = complete(service->shareTask(task));
  ASSERT_TRUE(share);
  // The sync the share started pushes the task first.
  settle(sync());
  // Counted again only after the sync has settled, or its push would look like a write made by the
  // invitation.
  const std::size_t written = device->scripted.batches.size();
  // FailingProfiles throws from the look-up, and the service turns that into an error text and a
  // false result instead of letting it escape. The member map still holds the owner alone.
  EXPECT_FALSE(complete(service->addMemberByEmail(share->id, QStringLiteral("bob@example.com"))));
  EXPECT_EQ(service->error(), QStringLiteral("Couldn't look up that email — check your connection."));
  EXPECT_EQ(device->scripted.batches.size(), written);
  EXPECT_EQ(share->members.size(), 1u);

  // Owner-only operations and a short account id.
  EXPECT_FALSE(complete(service->addMember(share->id, QStringLiteral("nineteen-characters"))));
  EXPECT_EQ(service->error(), QStringLiteral("Couldn't resolve that account."));
  // The signed-in account owns this share, and an owner can neither change their own role, nor
  // remove themselves, nor leave.
  EXPECT_FALSE(complete(service->setMemberRole(share->id, uid, QStringLiteral("viewer"))));
  EXPECT_FALSE(complete(service->removeMember(share->id, uid)));
  EXPECT_FALSE(complete(service->leaveShare(share->id)));
  EXPECT_EQ(device->scripted.batches.size(), written);
}

TEST_F(SharesServiceTest, PreviewsOfEventsTasksAndChaptersUnderBerlinTime) {
  // Berlin is two hours ahead of UTC in July and one in January, so 09:00 becomes 07:00Z and
  // 08:00Z. The event start is written in UTC, the task's due date as local time without a Z.
  ScopedTimeZone berlin("Europe/Berlin");
  Event::Args args;
  args.notes = QStringLiteral("   ");
  const auto event = device->make.event(QStringLiteral("e"), DateTime::local(2026, 7, 1, 9), args);
  // Notes made only of blanks are left out, as is the unset location; other notes are trimmed.
  EXPECT_EQ(SharesService::eventPreview(*event).dump(),
            R"({"start":"2026-07-01T07:00:00.000Z","durationMinutes":60})");
  event->location = QStringLiteral("Hall");
  event->notes = QStringLiteral("  Bring tea ");
  EXPECT_EQ(SharesService::eventPreview(*event).dump(),
            R"({"start":"2026-07-01T07:00:00.000Z","durationMinutes":60,"location":"Hall","notes":"Bring tea"})");
  event->start = DateTime::local(2026, 1, 15, 9);
  EXPECT_EQ(SharesService::eventPreview(*event)["start"], "2026-01-15T08:00:00.000Z");

  Task::Args taskArgs;
  taskArgs.description = QStringLiteral("Soil");
  taskArgs.dueDate = DateTime::local(2026, 7, 2);
  const auto task = device->make.task(QStringLiteral("t"), taskArgs);
  EXPECT_EQ(SharesService::taskPreview(*task).dump(),
            R"({"description":"Soil","estimatedMinutes":30,"dueDate":"2026-07-02T00:00:00.000"})");

  // A canvas share has no preview at all.
  const auto canvas = device->app.createCanvas(QStringLiteral("Garden"));
  const auto share = complete(service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  const auto stored = complete(device->scripted.getDocument(QStringLiteral("shares"), share->id));
  ASSERT_TRUE(stored);
  // The key itself is absent, not present with a null or empty value.
  EXPECT_FALSE(stored->data.contains("preview"));
  EXPECT_EQ(stored->data["memberUids"], Json::array({uid.toStdString()}));
  EXPECT_EQ(complete(service->shareCanvas(canvas))->id, share->id) << "an already shared record";
}

TEST_F(SharesServiceTest, InviteApiAnswersBecomeTheServicesTexts) {
  struct Case {
    const char* what;
    InviteResponse answer;
    // A preview fails in each of these cases. For the join, no error text means that it is
    // expected to succeed.
    std::optional<QString> previewError;
    std::optional<QString> joinError;
  };
  const QString token = newInviteToken();
  const std::vector<Case> cases = {
      {"signed out", {401, R"({"error":"signed_out"})"}, QStringLiteral("Sign in to open the invitation."),
       QStringLiteral("Sign in to accept the invitation.")},
      {"full", {409, "{}"}, QStringLiteral("This invite link is no longer available."),
       QStringLiteral("This share is full (20 members).")},
      {"reset", {404, "{}"}, QStringLiteral("This invite link is no longer available."),
       QStringLiteral("This invite link is no longer available.")},
      {"not a map", {200, "[1]"}, QStringLiteral("Couldn't open the invitation — check your connection."),
       QStringLiteral("Couldn't join — check your connection.")},
      {"no share id", {200, R"({"name":"x"})"},
       QStringLiteral("Couldn't open the invitation — check your connection."),
       QStringLiteral("Couldn't join — check your connection.")},
      {"a field of the wrong type", {200, R"({"shareId":"s","name":3})"},
       QStringLiteral("Couldn't open the invitation — check your connection."), std::nullopt},
  };
  // The preview and the join read the same answer differently. A 409 is a dead link to the first
  // and a full share to the second, and a numeric name spoils the preview but not the join, which
  // gets by with shareId.
  for (const Case& c : cases) {
    answer = c.answer;
    EXPECT_FALSE(complete(service->previewInviteLink(token))) << c.what;
    EXPECT_EQ(service->error(), c.previewError) << c.what;
    // What a caller reads as the join ends, before the refresh it starts.
    const auto [joined, error] = complete([](SharesService& s, QString t)
        -> QCoro::Task<std::pair<bool, std::optional<QString>>> {
      const bool ok = co_await s.joinShareByToken(t);
      co_return std::make_pair(ok, s.error());
    }(*service, token));
    EXPECT_EQ(joined, !c.joinError) << c.what;
    EXPECT_EQ(error, c.joinError) << c.what;
    EXPECT_FALSE(service->busy());
  }

  // Only shareId is needed for a preview; the missing fields read as project, an empty name and
  // Someone.
  answer = {200, R"({"shareId":"s"})"};
  const auto preview = complete(service->previewInviteLink(token));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->kind, QStringLiteral("project"));
  EXPECT_EQ(preview->name, QString());
  EXPECT_EQ(preview->ownerName, QStringLiteral("Someone"));

  // A token of another shape is refused before any request.
  posted.clear();
  EXPECT_FALSE(complete(service->previewInviteLink(QStringLiteral("../api/invite/join"))));
  EXPECT_FALSE(complete(service->joinShareByToken(token.left(27))));
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_EQ(service->error(), QStringLiteral("This invite link is no longer available."));
}

}  // namespace
}  // namespace lumenfold::test
