/*
 * Drives the dialogs, menus and settings list for published templates through a PublishedClient
 * signed in to an in-process cloud. In the receiving tests, put() stores a document, receive()
 * opens its dialog and waits for it to load, and press() clicks a button and waits for the dialog
 * to close; the outcome is read from the snack bar and the model's stores. The publishing tests go
 * the other way, from a local template to the cloud. Much of this finishes on later turns of the
 * event loop, so results are read after spinUntil, complete or settle.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "app/published_client.h"
#include "pages/settings/published_section.h"
#include "pages/settings/settings_page.h"
#include "pages/templates/template_actions.h"
#include "state/services/template_service.h"
#include "state/sync/cost_meter.h"
#include "widgets/published/publish_template_dialog.h"
#include "widgets/published/published_receive_dialog.h"
#include "support/test_support.h"
#include "widgets/snapshot.h"
#include "widgets/tags/import_tags_dialog.h"

namespace lumenfold::test {
namespace {

// Has the form of a UUID, which an id needs before the cloud is asked for it; the test with
// crafted ids shows others refused without a read.
const QString kLinkId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// A file that cannot be opened gives an empty string and no failure here, so a missing fixture
// shows up only in the checks of the calling test.
QString exchangeFixture(const char* name) {
  QFile file(fixturePath(QStringLiteral("exchange/") + QString::fromLatin1(name)));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every record of every store, as text: what an import must leave alone.
std::string storesText(AppState& app) {
  // Two results are compared as exact text, so this relies on the stores and their records being
  // visited in the same order both times.
  std::string out;
  for (RecordStoreBase* store : app.allStores()) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& r) { out += r->toJson().dump() + '\n'; });
  }
  return out;
}

// Saves the widget in light and dark for a person to look at.
void lookAt(QWidget* widget, const QString& name) {
  // Without the variable nothing is drawn or saved, so an ordinary run leaves the theme alone.
  if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) return;
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    const Theme theme = plannerTheme(0xFF6750A4u, brightness, false);
    // The theme goes on the whole application, and the events are run so that the widgets take it
    // before the picture is made.
    applyTheme(*qApp, theme);
    QApplication::processEvents();
    saveSnapshot(widget->grab().toImage(),
                 name + (brightness == Brightness::Light ? QStringLiteral("_light") : QStringLiteral("_dark")));
  }
  // Puts back the light theme that PublishedClient uses, so the rest of the test does not run in
  // the dark one.
  applyTheme(*qApp, plannerTheme(0xFF6750A4u, Brightness::Light, false));
}

// Polls until a menu is on screen, since it may appear a few turns later. The result is null if
// none has shown when spinUntil gives up.
QMenu* visibleMenu() {
  QMenu* menu = nullptr;
  spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    return menu != nullptr;
  });
  return menu;
}

// Matches a part of the text and returns the first hit, so `text` has to be distinct within the
// menu. A null menu gives null, the same as a missing entry.
QAction* menuEntry(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  for (QAction* a : menu->actions())
    if (a->text().contains(text)) return a;
  return nullptr;
}

// Closed, or gone: a finished flow deletes its dialog.
bool closed(const QPointer<QDialog>& dialog) { return !dialog || !dialog->isVisible(); }

// One planner signed in to a verified account of an in-process cloud.
class PublishedScreensTest : public ::testing::Test {
 protected:
  // The cloud gets its clock before the client exists, so the times it stamps follow the test's
  // clock from the first write. The account is new, so signIn falls through to signing up, and the
  // callback confirms the address. The display name comes last, as publishing is not offered
  // without one.
  void SetUp() override {
    SnackBarMessenger::instance().clear();
    cloud->setClock([] { return CloudTimestamp::fromDateTime(Clock::now()); });
    client = std::make_unique<PublishedClient>(CloudClients::inProcess(cloud), timers);
    uid = client->signIn(QStringLiteral("ada@example.com"), [this](const QString& u) { cloud->confirmEmail(u); });
    complete(client->session->profile().setDisplayName(QStringLiteral("Ada")));
  }
  void TearDown() override {
    // The client goes here and not with the fixture's members, so that the calls it leaves queued
    // can run while the cloud, the timers and the clock still exist.
    client.reset();
    // A dialog's flow ends on a queued call after the dialog closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }

  // A published document as another account's publish leaves it.
  void put(const QString& id, const QString& kind, const QString& name, const QString& payload) {
    // Written straight to the cloud with a foreign owner, so the document is not among the
    // client's own links. Writing the same id again replaces it, which the malformed payload cases
    // use.
    cloud->commit({DocumentWrite{QStringLiteral("published_templates"), id,
                                 Json{{"ownerUid", "someone"}, {"authorName", ""}, {"kind", kind.toStdString()},
                                      {"name", name.toStdString()}, {"sourceId", "x"},
                                      {"payload", payload.toStdString()},
                                      {"updatedAt", cloud_value::serverTimestamp()}}}});
  }
  // The flow goes on after `showing` is dropped: the dialog is still open when this returns. The
  // pointer is good only until the dialog closes, as a finished flow deletes it.
  PublishedReceiveDialog* receive(const QString& id) {
    [[maybe_unused]] auto showing = showPublishedReceiveDialog(&client->window, id);
    auto* dialog = dialogShown<PublishedReceiveDialog>();
    if (dialog) spinUntil([&] { return !dialog->loading(); });
    return dialog;
  }
  // Presses the dialog's button and waits until the dialog has closed.
  void press(QDialog* dialog, const QString& text) {
    // The macro's ASSERT leaves only this method, so a test that finds no button goes on to its
    // own checks.
    CLICK_BUTTON(dialog, text);
    // The dialog may be deleted while this waits, so it is watched through a QPointer and not
    // through the raw pointer.
    spinUntil([open = QPointer<QDialog>(dialog)] { return closed(open); });
  }
  QString snack() { return SnackBarMessenger::instance().currentText(); }

  // The order matters: the timers are built on the clock, and members are destroyed from the last
  // to the first, so the client goes before what it uses.
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>(QString());
  std::unique_ptr<PublishedClient> client;
  QString uid;
};

// For a project, goals and tasks are always counted, a missing list as 0, while canvases are named
// only from two up: one canvas gives "1 goal · 1 task". A map where a list belongs, or text that
// is not JSON, leaves just the plain name of the kind.
TEST_F(PublishedScreensTest, SummariesCountWhatThePayloadHolds) {
  struct Case {
    const char* kind;
    const char* payload;
    const char* summary;
  };
  // For a task, the batch is named from two templates up and the subtasks are the host's: with
  // hostId "b" that is 1, not the 2 of "a". An unknown host such as "zz" falls back to the first
  // template. Entries that are not records do not count, so the 3 beside "a" makes no batch.
  const std::vector<Case> cases = {
      {"project", R"({"goals":[1,2,3,4],"tasks":[1,2,3,4,5,6,7,8,9],"canvases":[1,2]})", "4 goals · 9 tasks · 2 canvases"},
      {"project", R"({"goals":[1],"tasks":[1],"canvases":[1]})", "1 goal · 1 task"},
      {"project", R"({"tasks":[],"canvases":null})", "0 goals · 0 tasks"},
      {"project", R"({"goals":{"a":1}})", "Project template"},
      {"project", "not json", "Project template"},
      {"task", "not json", "Task template"},
      {"task", "[]", "Task template"},
      {"task", R"({"templates":[{"id":"a"}]})", "Task template"},
      {"task", R"({"templates":[1,"x"]})", "Task template"},
      {"task", R"({"hostId":"b","templates":[{"id":"a","subtasks":[1,2]},{"id":"b","subtasks":[1]}]})",
       "Task template · batch of 2 · 1 subtask"},
      {"task", R"({"hostId":"zz","templates":[{"id":"a","subtasks":[1,2]},3]})", "Task template · 2 subtasks"},
      {"task", R"({"templates":[{"id":"a","subtasks":"many"}]})", "Task template"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(publishedSummary(QString::fromLatin1(c.kind), QString::fromUtf8(c.payload)), QString::fromUtf8(c.summary))
        << c.payload;
  }
}

TEST_F(PublishedScreensTest, CraftedIdsAndMissingDocumentsShowTheLinkUnavailable) {
  // A document really exists under "a", so the refusal below comes from the form of the id and not
  // from a missing document.
  put(QStringLiteral("a"), "task", "T", exchangeFixture("morning-run.lumentask"));
  // Counted at the cloud, not the meter: the session's own listeners and
  // sync cycle go on reading meanwhile, as slowly as the machine answers.
  const auto gets = [&] { return cloud->documentGets(QStringLiteral("published_templates")); };
  const qint64 before = gets();
  for (const QString& crafted : {QStringLiteral("a/b"), QStringLiteral("../x"), QString(10240, QChar('a')),
                                 QStringLiteral("a")}) {
    PublishedReceiveDialog* dialog = receive(crafted);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Link unavailable"));
    press(dialog, QStringLiteral("Close"));
  }
  EXPECT_EQ(gets(), before) << "nothing was read for them";

  // No document, or one with nothing in it.
  const QString empty = QStringLiteral("11111111-1111-4111-8111-111111111111");
  put(empty, "task", "Empty", QString());
  // kLinkId was never stored in this test, and the other document has no payload. Both ids are
  // well formed, so each costs one read, hence the two at the end.
  for (const QString& id : {kLinkId, empty}) {
    PublishedReceiveDialog* dialog = receive(id);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Link unavailable"));
    EXPECT_TRUE(buttonNamed(dialog, QStringLiteral("Close")));
    lookAt(dialog, QStringLiteral("receive_unavailable"));
    // Asked without waiting, once Close is known to be there; waiting for a button that must not
    // come would only use up the time limit.
    EXPECT_FALSE(visibleButton(dialog, QStringLiteral("Add task now")));
    dialog->reject();
  }
  EXPECT_EQ(gets(), before + 2);
}

TEST_F(PublishedScreensTest, MalformedPayloadsEndInTheirFormatMessageAndChangeNothing) {
  struct Case {
    const char* what;
    const char* kind;
    QString payload;
    const char* button;
    QString message;
  };
  // Valid headers for the two formats, without the braces, so that a case built on them fails on
  // its records and not on its format or version.
  const QString project = QStringLiteral(R"("format":"lumenfold-project","version":1)");
  const QString tmpl = QStringLiteral(R"("format":"lumenfold-template","version":1)");
  // The second case is a sound task file stored as a project: its message points to the right
  // page. The others are bad JSON, repeated ids, lists of the wrong type, a record that cannot be
  // read and a project without canvases.
  const std::vector<Case> cases = {
      {"project not JSON", "project", "{oops", "Create project", "Not a valid .lumenproject file (bad JSON)."},
      {"task template as project", "project", exchangeFixture("morning-run.lumentask"), "Add to my templates",
       "This is a TASK template (.lumentask) file — import it on the Templates page instead."},
      {"duplicate goal ids", "project",
       "{" + project + R"(,"canvases":[{"id":"R","name":"R"}],"goals":[{"id":"G","canvasId":"R"},{"id":"G","canvasId":"R"}]})",
       "Create project", "The file lists one record twice."},
      {"goals a map", "project", "{" + project + R"(,"canvases":[{"id":"R","name":"R"}],"goals":{"id":"G"}})",
       "Create project", "The file holds a record that cannot be read."},
      {"a goal of the wrong shape", "project",
       "{" + project + R"(,"canvases":[{"id":"R","name":"R"}],"goals":[{"id":"G","x":"left"}]})", "Create project",
       "The file holds a record that cannot be read."},
      {"no project in it", "project", "{" + project + R"(,"canvases":[]})", "Create project",
       "The document contains no project."},
      {"duplicate template ids", "task",
       "{" + tmpl + R"(,"templates":[{"id":"H","name":"A"},{"id":"H","name":"B"}]})", "Add task now",
       "The file lists one record twice."},
      {"templates a string", "task", "{" + tmpl + R"(,"templates":"H"})", "Save as template",
       "The file holds a record that cannot be read."},
      {"task not JSON", "task", "[1,", "Save as template", "Not a valid .lumentask file (bad JSON)."},
  };
  for (const Case& c : cases) {
    put(kLinkId, c.kind, "Broken", c.payload);
    // Taken anew for each case, so a change is blamed on the payload that made it.
    const std::string before = storesText(client->app);
    PublishedReceiveDialog* dialog = receive(kLinkId);
    ASSERT_TRUE(dialog) << c.what;
    // A bad payload still opens as an offer under its name; it is only refused once a button
    // starts the import.
    ASSERT_EQ(dialog->windowTitle(), QStringLiteral("Broken")) << c.what;
    // Pressing may delete the dialog, so from here on it is reached only through this pointer.
    const QPointer<QDialog> open(dialog);
    press(dialog, QString::fromUtf8(c.button));
    EXPECT_TRUE(closed(open)) << c.what << ": never left busy";
    EXPECT_EQ(snack(), c.message) << c.what;
    EXPECT_EQ(storesText(client->app), before) << c.what;
    // Otherwise this message could still be on show and be taken for the next case's.
    SnackBarMessenger::instance().clear();
  }
}

TEST_F(PublishedScreensTest, ATaskTemplateBecomesTodaysTaskOrALibraryTemplateInOneStep) {
  put(kLinkId, "task", "Morning run", exchangeFixture("morning-run.lumentask"));
  PublishedReceiveDialog* dialog = receive(kLinkId);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Morning run"));
  lookAt(dialog, QStringLiteral("receive_task"));
  EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("authorLine"))) << "no author, no line";
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("summaryLine"))->text(),
            QStringLiteral("Task template · batch of 2 · 2 subtasks"));
  // Counted before the import, as both ways of taking the template are measured against it.
  const std::size_t templates = client->app.templateStore().liveCount();
  press(dialog, QStringLiteral("Add task now"));
  EXPECT_EQ(snack(), QStringLiteral("\"Morning run\" added to today"));
  SnackBarMessenger::instance().clear();
  EXPECT_EQ(client->app.templateStore().liveCount(), templates) << "the imported templates go again";
  // undo() returns the label of the step it took back. The label shows that adding the task was
  // recorded under that one name.
  EXPECT_EQ(client->app.undo().undo(), QStringLiteral("Add from template"));

  // The first dialog closed with its flow, so the second choice needs a new one.
  dialog = receive(kLinkId);
  press(dialog, QStringLiteral("Save as template"));
  EXPECT_EQ(snack(), QStringLiteral("\"Morning run\" saved to your templates"));
  // The file holds a batch of two, so both land in the library. The single undo below has to take
  // both out again.
  EXPECT_EQ(client->app.templateStore().liveCount(), templates + 2);
  EXPECT_EQ(client->app.undo().undo(), QStringLiteral("Import template"));
  EXPECT_EQ(client->app.templateStore().liveCount(), templates);
}

TEST_F(PublishedScreensTest, TheTagChoiceCanBeCancelledAndAnEmptyNameReadsSharedTemplate) {
  put(kLinkId, "project", QString(), exchangeFixture("launch.lumenproject"));
  PublishedReceiveDialog* dialog = receive(kLinkId);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Shared template"));
  const std::string before = storesText(client->app);
  // Not press(): the offer stays open while the tag dialog is up, so waiting for it to close would
  // not work here.
  CLICK_BUTTON(dialog, QStringLiteral("Add to my templates"));
  auto* tags = dialogShown<ImportTagsDialog>();
  ASSERT_TRUE(tags);
  tags->reject();
  // Lets the cancelled flow run to its end, so the checks see what it leaves behind.
  client->settle();
  EXPECT_TRUE(dialog->isVisible()) << "cancelling the tags keeps the offer open";
  EXPECT_EQ(storesText(client->app), before);

  CLICK_BUTTON(dialog, QStringLiteral("Add to my templates"));
  tags = dialogShown<ImportTagsDialog>();
  ASSERT_TRUE(tags);
  tags->accept();
  spinUntil([open = QPointer<QDialog>(dialog)] { return closed(open); });
  // The replacement name is only for the title; the message quotes the empty name as it is stored.
  EXPECT_EQ(snack(), QStringLiteral("\"\" added to your templates"));
  EXPECT_EQ(client->app.templateRoots().size(), 1u);
  EXPECT_FALSE(client->router.takePendingCanvas()) << "a library template is not opened";
  EXPECT_EQ(client->app.undo().undo(), QStringLiteral("Import template"));
}

TEST_F(PublishedScreensTest, ThePublishDialogMovesFromPublishingToManagingTheLink) {
  // Removes the name given in SetUp, so the dialog opens in the state that asks for one.
  complete(client->session->profile().setDisplayName(QString()));
  NewTemplateOptions options;
  options.name = QStringLiteral("Stretch");
  const auto tmpl = client->app.addTemplate(options);
  const QString payload = client->app.exportTemplate(*tmpl);
  // The payload is handed over as a function that holds its own copy of the text, so it does not
  // depend on this local.
  [[maybe_unused]] auto opening = showPublishTemplateDialog(&client->window, [payload] { return payload; },
                                                            QStringLiteral("task"), QStringLiteral("Stretch"), tmpl->id);
  auto* dialog = dialogShown<PublishDialog>();
  ASSERT_TRUE(dialog);
  lookAt(dialog, QStringLiteral("publish_no_name"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("authorLine"))->text(),
            QStringLiteral("Publishing needs a display name (shown as the author on the link page)."));
  EXPECT_FALSE(visibleButton(dialog, QStringLiteral("Publish link")));
  CLICK_BUTTON(dialog, QStringLiteral("Set a display name…"));
  // The prompt is a window of its own, so it is looked for among the top-level widgets by its
  // object name.
  QDialog* prompt = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("promptTextDialog") && w->isVisible()) prompt = qobject_cast<QDialog*>(w);
    return prompt != nullptr;
  }));
  QTest::keyClicks(prompt->findChild<QLineEdit*>(), QStringLiteral("Ada L"));
  QTest::keyClick(prompt->findChild<QLineEdit*>(), Qt::Key_Return);
  // The dialog changes only after the name has been taken over, some turns after Return is
  // pressed.
  ASSERT_TRUE(spinUntil([&] { return visibleButton(dialog, QStringLiteral("Publish link")) != nullptr; }));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("authorLine"))->text(),
            QStringLiteral("Published as Ada L · 0/10 links used"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("summaryLine"))->text(), QStringLiteral("Task template"));
  lookAt(dialog, QStringLiteral("publish_unpublished"));

  CLICK_BUTTON(dialog, QStringLiteral("Publish link"));
  // Copy link is offered only for a published template, so its appearance marks the end of the
  // publishing.
  ASSERT_TRUE(spinUntil([&] { return visibleButton(dialog, QStringLiteral("Copy link")) != nullptr; }));
  // Links are found by the id of the local template they came from, which was passed when the
  // dialog was opened.
  const QString id = *client->published().publishIdFor(tmpl->id);
  EXPECT_EQ(client->published().mine().front().authorName, QStringLiteral("Ada L"));
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("updatedLine")));
  lookAt(dialog, QStringLiteral("publish_published"));
  CLICK_BUTTON(dialog, QStringLiteral("Copy link"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), PublishedTemplatesService::linkFor(id));
  EXPECT_EQ(snack(), QStringLiteral("Link copied"));
  SnackBarMessenger::instance().clear();

  // Every snack bar shown from here on, whatever waits in the queue.
  QStringList said;
  // The dialog is the context of the connection, so the lambda is cut off when the dialog is
  // deleted and cannot write to `said` after that.
  QObject::connect(&SnackBarMessenger::instance(), &SnackBarMessenger::currentChanged, dialog,
                   [&said](const QString& text) { said << text; });
  SnackBarMessenger::instance().clear();
  // The name's save ends with a redraw that would take the button away
  // between press and release.
  ASSERT_TRUE(spinUntil([&] { return !client->session->profile().saving(); }));
  client->settle();
  CLICK_BUTTON(dialog, QStringLiteral("Update link"));
  ASSERT_TRUE(spinUntil([&] { return !client->published().busy(); }));
  EXPECT_FALSE(client->published().error());
  // The message is looked for among all that were shown, since the current text may already have
  // moved on.
  ASSERT_TRUE(spinUntil([&] { return said.contains(QStringLiteral("Link updated to the current version")); }))
      << said.join('|').toStdString();

  CLICK_BUTTON(dialog, QStringLiteral("Unpublish"));
  QDialog* confirm = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("confirmDialog") && w->isVisible()) confirm = qobject_cast<QDialog*>(w);
    return confirm != nullptr;
  }));
  EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Unpublish this link?"));
  // The button under the question reads the same as the one that led here, so the search is
  // limited to the confirming dialog.
  CLICK_BUTTON(confirm, QStringLiteral("Unpublish"));
  ASSERT_TRUE(spinUntil([open = QPointer<QDialog>(dialog)] { return closed(open); }));
  EXPECT_TRUE(client->published().mine().empty());
  // The client's list is empty by now; this checks that the document itself has left the cloud.
  EXPECT_FALSE(cloud->document(QStringLiteral("published_templates"), id));
}

TEST_F(PublishedScreensTest, WithTenLinksPublishingIsOffAndUnverifiedAccountsSeeNoDialog) {
  // Each round names another source, s0 to s9, so the result is ten separate links, the full
  // allowance.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(complete(client->published().publish(QStringLiteral("task"), QStringLiteral("T"), QStringLiteral("{}"),
                                                     QStringLiteral("s%1").arg(i))));
  }
  [[maybe_unused]] auto opening = showPublishTemplateDialog(&client->window, [] { return QStringLiteral("{}"); },
                                                            QStringLiteral("task"), QStringLiteral("New"),
                                                            QStringLiteral("new"));
  auto* dialog = dialogShown<PublishDialog>();
  ASSERT_TRUE(dialog);
  // At the limit the button remains in view but is disabled, unlike the case without a display
  // name, where it is not shown.
  EXPECT_FALSE(buttonNamed(dialog, QStringLiteral("Publish link"))->isEnabled());
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("authorLine"))->text(),
            QStringLiteral("Published as Ada · 10/10 links used"));
  dialog->reject();
  client->settle();

  // Signed out: the template menus offer no publishing and nothing opens.
  const auto tmpl = client->app.addTemplate({});
  showTemplateCardMenu(&client->window, client->app, tmpl, QPoint(10, 10));
  QMenu* menu = visibleMenu();
  EXPECT_TRUE(menuEntry(menu, QStringLiteral("Publish link…")));
  // The menu is closed and its work finished before signing out, so the next visibleMenu() cannot
  // pick up this one.
  menu->close();
  client->settle();
  complete(client->session->auth().signOut());
  showTemplateCardMenu(&client->window, client->app, tmpl, QPoint(10, 10));
  menu = visibleMenu();
  EXPECT_FALSE(menuEntry(menu, QStringLiteral("Publish link…")));
  menu->close();
  auto nothing = showPublishTemplateDialog(&client->window, [] { return QString(); }, QStringLiteral("task"),
                                           QStringLiteral("X"), QStringLiteral("x"));
  // Gives a dialog time to appear, so its absence below means something.
  client->settle();
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets()) shown = shown || (qobject_cast<PublishDialog*>(w) && w->isVisible());
  EXPECT_FALSE(shown);
}

TEST_F(PublishedScreensTest, TheLinksPageListsRowsAndKnowsWhenTheSourceIsGone) {
  // Built after the client and therefore destroyed before it, while its parent window and the
  // session still exist.
  PublishedSection section(*client->session, &client->window);
  section.resize(480, 300);
  section.show();
  client->settle();
  EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("countLine"))->text(),
            QStringLiteral("Publish a template from the Projects sidebar or the Templates page to get a shareable link."));
  EXPECT_TRUE(section.menuButtons().empty());

  const auto kept = client->app.addTemplate({});
  const auto gone = client->app.addTemplate({});
  ASSERT_TRUE(complete(client->published().publish(QStringLiteral("task"), QStringLiteral("Gone"), QStringLiteral("{}"), gone->id)));
  // Sets the two update times a minute apart, which makes the order of the rows certain: Kept, the
  // later one, comes first.
  clock.advance(std::chrono::minutes(1));
  ASSERT_TRUE(complete(client->published().publish(QStringLiteral("task"), QStringLiteral("Kept"), QStringLiteral("{}"), kept->id)));
  // Only the local template goes. Its link stays in the cloud and still counts, so the line reads
  // 2/10.
  client->app.deleteTemplate(gone->id);
  complete(client->published().refresh());
  client->settle();
  lookAt(&section, QStringLiteral("published_section"));
  EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("countLine"))->text(),
            QStringLiteral("2/10 links used. Anyone with a link can import that template; updates only affect "
                           "future downloads."));
  const auto subtitles = section.findChildren<QLabel*>(QStringLiteral("rowSubtitle"));
  ASSERT_EQ(subtitles.size(), 2);
  // Formatted by the same function as the rows, so the comparison does not depend on the language
  // or the form of the date.
  const QString today = publishedDateText(&section, Clock::now());
  EXPECT_EQ(subtitles[0]->text(), QStringLiteral("Task template · updated ") + today);
  EXPECT_EQ(subtitles[1]->text(), QStringLiteral("Task template · updated ") + today + QStringLiteral(" · local template deleted"));

  // Row 1 is Gone, the older link.
  QTest::mouseClick(section.menuButtons()[1], Qt::LeftButton);
  QMenu* menu = visibleMenu();
  ASSERT_TRUE(menu);
  // Updating needs the local template, which is deleted; copying and deleting need only the link.
  EXPECT_FALSE(menuEntry(menu, QStringLiteral("Update from local"))->isEnabled());
  EXPECT_TRUE(menuEntry(menu, QStringLiteral("Copy link"))->isEnabled());
  // Triggering the action does not close the menu as a click would, so that is done by hand.
  menuEntry(menu, QStringLiteral("Delete link"))->trigger();
  menu->close();
  QDialog* confirm = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("confirmDialog") && w->isVisible()) confirm = qobject_cast<QDialog*>(w);
    return confirm != nullptr;
  }));
  EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Delete the link for \"Gone\"?"));
  CLICK_BUTTON(confirm, QStringLiteral("Delete link"));
  // The row disappears only after the cloud has answered and the list has been rebuilt.
  ASSERT_TRUE(spinUntil([&] { return section.menuButtons().size() == 1u; }));
  EXPECT_EQ(client->published().mine().front().name, QStringLiteral("Kept"));
}

TEST_F(PublishedScreensTest, TheHubShowsPublishedLinksWhileAnAccountIsSignedIn) {
  // Owned by the client's window, which deletes it when the client goes.
  auto* hub = new SettingsPage(&client->window);
  hub->resize(600, 700);
  hub->show();
  client->settle();
  HubRow* row = hub->row(QStringLiteral("Published links"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isVisible());
  EXPECT_EQ(row->subtitle(), QStringLiteral("Templates you've shared by link"));
  EXPECT_EQ(hub->rows()[hub->rows().size() - 2], row) << "just above About";
  complete(client->session->auth().signOut());
  client->settle();
  // The row is hidden and not removed, so the pointer taken before signing out can still be used.
  EXPECT_FALSE(row->isVisible());
}

}  // namespace
}  // namespace lumenfold::test
