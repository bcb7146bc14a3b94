/*
 * Checks the shared dialogs, their button rows and the share flows by starting one, acting as the
 * user on the dialog it shows, and then waiting for its answer. The calls that ask something
 * return a coroutine task, so a test keeps the task, finds the dialog with shownDialog(), types or
 * clicks, and waits last; waiting earlier would block on an answer nobody has given. The fake
 * share session records the ids it is asked to manage, leave or delete. The snack bar messenger is
 * shared by the whole process, so tests that read its message clear it first.
 */
#include "widgets/kit/dialog_kit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "widgets/dialog_test_support.h"
#include "widgets/dialogs/name_description_dialog.h"
#include "widgets/fake_share_session.h"
#include "widgets/kit/dialog_actions_row.h"
#include "widgets/kit/snack_bar.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Searches at any depth below root and gives null if no button has that name. Callers click the
// result unchecked, so the name has to exist.
QPushButton* named(QWidget* root, const char* name) {
  return root->findChild<QPushButton*>(QString::fromLatin1(name));
}

enum class Close { confirm, cancel, escape, closeButton };

// The window's own close button is not a widget inside the dialog, so calling close() plays that
// part. Escape is sent to the dialog itself, not to a field.
void closeWith(QDialog* dialog, Close how) {
  switch (how) {
    case Close::confirm:
      QTest::mouseClick(named(dialog, "confirmButton"), Qt::LeftButton);
      break;
    case Close::cancel:
      QTest::mouseClick(named(dialog, "cancelButton"), Qt::LeftButton);
      break;
    case Close::escape:
      QTest::keyClick(dialog, Qt::Key_Escape);
      break;
    case Close::closeButton:
      dialog->close();
      break;
  }
}

}  // namespace

TEST(ConfirmDialog, OnlyTheConfirmButtonSaysYes) {
  TestWindow window;
  for (auto [how, expected] :
       {std::pair{Close::confirm, true}, std::pair{Close::cancel, false},
        std::pair{Close::escape, false}, std::pair{Close::closeButton, false}}) {
    // A new dialog is opened for each way of closing, and its task is awaited before the next
    // pass, so shownDialog() cannot pick up an old one.
    auto task = confirmDialog(&window, QStringLiteral("Delete task?"),
                              {.message = QStringLiteral("It goes for good.")});
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    // Window modality blocks the parent window without freezing the application's other windows.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // No labels were passed, so these are the defaults, listed with the cancelling button first.
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Delete"}));
    closeWith(dialog, how);
    EXPECT_EQ(await(task), expected) << static_cast<int>(how);
  }
}

TEST(ConfirmDialog, NotDismissibleIgnoresEscapeAndClose) {
  TestWindow window;
  auto task = confirmDialog(&window, QStringLiteral("No account yet"),
                            {.message = QStringLiteral("Create one?"),
                             .confirmLabel = QStringLiteral("Create account"),
                             .cancelLabel = QStringLiteral("Go back"),
                             .destructive = true,
                             .barrierDismissible = false});
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  // Both ways out are tried before the check, and processEvents lets any queued closing run, so a
  // dialog that was about to vanish would be caught.
  QTest::keyClick(dialog, Qt::Key_Escape);
  dialog->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  // Destructive styling keeps the caller's labels.
  EXPECT_EQ(buttonTexts(dialog), (QStringList{"Go back", "Create account"}));
  snapshot(dialog, QStringLiteral("confirm_destructive"));
  // The button still has to work, and pressing it is what lets the task finish.
  QTest::mouseClick(named(dialog, "confirmButton"), Qt::LeftButton);
  EXPECT_TRUE(await(task));
}

TEST(ConfirmDialog, ShowsContentInsteadOfMessage) {
  TestWindow window;
  // The label is made without a parent. Finding the dialog as its window() shows that the dialog
  // has taken it in.
  auto* content = new QLabel(QStringLiteral("custom body"));
  auto task = confirmDialog(&window, QStringLiteral("Title"), {.content = content});
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(content->window(), dialog);
  snapshot(dialog, QStringLiteral("confirm_content"));
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(await(task));
}

TEST(ConfirmDialog, AnswersFalseWhenItsWindowGoesAway) {
  // Held by pointer so that the window can be destroyed while the question is still open. The
  // waiting task must then finish with false instead of hanging.
  auto window = std::make_unique<TestWindow>();
  auto task = confirmDialog(window.get(), QStringLiteral("Title"));
  ASSERT_NE(shownDialog(), nullptr);
  window.reset();
  EXPECT_FALSE(await(task));
}

TEST(PromptTextDialog, ConfirmGivesTrimmedTextEvenWhenBlank) {
  TestWindow window;
  struct Case {
    QString typed;
    bool byEnter;
    QString expected;
  };
  // Three spaces confirmed by click give "", an untouched field confirmed by Enter gives "", and "
  // Groceries  " gives "Groceries".
  for (const Case& c :
       {Case{"   ", false, ""}, Case{"", true, ""}, Case{"  Groceries  ", true, "Groceries"}}) {
    auto task = promptTextDialog(&window, QStringLiteral("Rename"));
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    QTest::keyClicks(field, c.typed);
    if (c.byEnter) {
      QTest::keyClick(field, Qt::Key_Return);
    } else {
      QTest::mouseClick(named(dialog, "confirmButton"), Qt::LeftButton);
    }
    const std::optional<QString> answer = await(task);
    // An empty string is a real answer and differs from no value, which stands for a cancelled
    // dialog.
    ASSERT_TRUE(answer.has_value()) << c.typed.toStdString();
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST(PromptTextDialog, CancelAndEscapeGiveNothing) {
  TestWindow window;
  for (Close how : {Close::cancel, Close::escape}) {
    // The field starts with "Old", so an empty result shows that cancelling does not hand back the
    // starting text.
    auto task =
        promptTextDialog(&window, QStringLiteral("Rename"), {.initial = QStringLiteral("Old")});
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    closeWith(dialog, how);
    EXPECT_EQ(await(task), std::nullopt);
  }
}

TEST(PromptTextDialog, SelectsTheStartingTextOnlyWhenAsked) {
  TestWindow window;
  for (bool selectAll : {false, true}) {
    auto task = promptTextDialog(&window, QStringLiteral("Rename"),
                                 {.initial = QStringLiteral("Old name"),
                                  .hintText = QStringLiteral("Name"),
                                  .helperText = QStringLiteral("Shown to people you invite"),
                                  .selectAll = selectAll});
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>();
    // Lets pending events run before the selection and the focus are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("Old name"));
    EXPECT_EQ(field->hasSelectedText(), selectAll);
    // The field has the focus in both passes; only the selection follows the flag.
    EXPECT_EQ(dialog->focusWidget(), field);
    if (!selectAll) snapshot(dialog, QStringLiteral("prompt_text"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The answer is not needed, but waiting for it ends this dialog before the next pass opens
    // another.
    await(task);
  }
}

TEST(PromptPersonNameDialog, BlankAnswerGivesNothing) {
  TestWindow window;
  // Unlike promptTextDialog, which answers "" for blank input, this one turns two spaces into no
  // value. Text with content is trimmed, so " Ann Lee " gives "Ann Lee".
  for (auto [typed, expected] : {std::pair{QStringLiteral("  "), std::optional<QString>()},
                                 std::pair{QStringLiteral(" Ann Lee "),
                                           std::optional<QString>(QStringLiteral("Ann Lee"))}}) {
    auto task = promptPersonNameDialog(&window, QStringLiteral("Your name"),
                                       QStringLiteral("First and last name"));
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Save"}));
    auto* field = dialog->findChild<QLineEdit*>();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("First and last name"));
    QTest::keyClicks(field, typed);
    QTest::mouseClick(named(dialog, "confirmButton"), Qt::LeftButton);
    EXPECT_EQ(await(task), expected);
  }
}

TEST(NameDescriptionDialog, IgnoresCreateWhileTheNameIsBlankAndTrimsBoth) {
  TestWindow window;
  auto task = showNameDescriptionDialog(&window, QStringLiteral("New project"));
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
  auto* notes = dialog->findChild<QPlainTextEdit*>(QStringLiteral("notesField"));
  QPushButton* create = named(dialog, "createButton");
  EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Create"}));

  // Spaces alone count as blank, so neither the click nor Return may close the dialog.
  QTest::keyClicks(name, QStringLiteral("   "));
  QTest::mouseClick(create, Qt::LeftButton);
  QTest::keyClick(name, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());

  // The three spaces typed earlier are still there, so the field holds "   Garden  " and both ends
  // have to be trimmed.
  QTest::keyClicks(name, QStringLiteral("Garden  "));
  QTest::keyClicks(notes, QStringLiteral("  beds and paths "));
  // Return in the notes must start a new line and not submit. The notes then end in a space, a
  // line break and another space, and the trim removes them all.
  QTest::keyClick(notes, Qt::Key_Return);
  QTest::keyClicks(notes, QStringLiteral(" "));
  snapshot(dialog, QStringLiteral("name_description"));
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(await(task),
            (NameAndNotes{QStringLiteral("Garden"), QStringLiteral("beds and paths")}));
}

TEST(NameDescriptionDialog, StartsWithTheGivenNameAndCancelGivesNothing) {
  TestWindow window;
  auto task = showNameDescriptionDialog(&window, QStringLiteral("Rename"), QStringLiteral("Old"));
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(), "Old");
  QTest::mouseClick(named(dialog, "cancelButton"), Qt::LeftButton);
  EXPECT_EQ(await(task), std::nullopt);
}

// Ctrl+Enter presses the primary action from any field, a multi-line one
// included, and nothing while that action is refused.
TEST(DialogSubmitShortcut, CtrlEnterPressesThePrimaryAction) {
  TestWindow window;
  auto named_ = showNameDescriptionDialog(&window, QStringLiteral("New project"));
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  auto* notes = dialog->findChild<QPlainTextEdit*>(QStringLiteral("notesField"));
  // The name is still blank, so the shortcut must be refused just as the button would be.
  ctrlEnter(dialog, notes);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible()) << "a blank name is not created";
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("nameField")),
                   QStringLiteral("Garden"));
  QTest::keyClicks(notes, QStringLiteral("beds"));
  // Key_Enter is the keypad key, which has to work like the main Return key.
  ctrlEnter(dialog, notes, Qt::Key_Enter);
  EXPECT_EQ(await(named_), (NameAndNotes{QStringLiteral("Garden"), QStringLiteral("beds")}));

  auto confirmed = confirmDialog(&window, QStringLiteral("Delete task?"));
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  // This dialog has no text field, so the keys go to the dialog itself.
  ctrlEnter(dialog, dialog);
  EXPECT_TRUE(await(confirmed));
}

TEST(CopyLinkWithSnack, CopiesAndSaysSoOnlyWithAMessengerInReach) {
  TestWindow window;
  // No overlay exists in this window yet, so the link is copied but no message may be recorded.
  SnackBarMessenger::instance().clear();
  copyLinkWithSnack(&window, QStringLiteral("https://example.test/i/abc"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.test/i/abc"));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), QString());

  // The window is the overlay's Qt parent and deletes it. From here on the same call both copies
  // and reports.
  auto* overlay = new SnackBarOverlay(&window);
  copyLinkWithSnack(&window, QStringLiteral("https://example.test/t/xyz"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.test/t/xyz"));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), QStringLiteral("Link copied"));
  EXPECT_TRUE(overlay->isVisible());
  snapshot(&window, QStringLiteral("snack_bar"));
  SnackBarMessenger::instance().clear();
}

TEST(DialogActionsRow, PutsTheLeadingButtonLeftAndTheActionsRight) {
  QWidget host;
  auto* remove = new QPushButton(QStringLiteral("Delete"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  auto* save = new QPushButton(QStringLiteral("Save"));
  auto* row = new DialogActionsRow(remove, {cancel, save}, &host);
  // host has no layout, so the row must be given its size by hand.
  row->resize(500, 40);
  host.resize(500, 40);
  host.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(remove->x(), 0);
  // QRect::right() is the last pixel inside, so a button flush with the edge of a 500 pixel row
  // ends at 499.
  EXPECT_EQ(save->geometry().right(), row->width() - 1);
  // The extra 1 makes up for right() being inside the button: a right edge at 99 and a start at
  // 108 leave a gap of 8.
  EXPECT_EQ(save->x() - cancel->geometry().right() - 1, DialogActionsRow::kActionGap);
  // More than 100 free pixels show that the actions are pushed to the right and do not merely
  // follow the leading button.
  EXPECT_GT(cancel->x(), remove->geometry().right() + 100);
}

TEST(SharedDeleteLeaves, OnlyAMemberLeaves) {
  FakeShareSession cloud;
  // A share owned by "me" counts as the session user's own, so deleting it is not leaving; one
  // owned by "them" makes the user a member.
  const ShareHead mine{.id = QStringLiteral("s1"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("task")};
  const ShareHead theirs{.id = QStringLiteral("s2"), .ownerUid = QStringLiteral("them"), .kind = QStringLiteral("task")};
  EXPECT_FALSE(sharedDeleteLeaves(&cloud, mine));
  EXPECT_TRUE(sharedDeleteLeaves(&cloud, theirs));
  // Without a session or without a share there is nothing to leave, so the answer is false.
  EXPECT_FALSE(sharedDeleteLeaves(nullptr, theirs));
  EXPECT_FALSE(sharedDeleteLeaves(&cloud, std::nullopt));
}

TEST(ShareSectionRow, OffersSharingOrManagement) {
  TestWindow window;
  FakeShareSession cloud;
  int shareCalls = 0;
  auto onShare = [&shareCalls] { ++shareCalls; };

  // Even with nothing to offer the call returns a widget, squeezed to zero size, so a caller can
  // place it like any other row. The unique_ptr is declared after window and is therefore
  // destroyed before it.
  std::unique_ptr<QWidget> hidden(shareSectionRow(&window, false, "Shared — manage members",
                                                  onShare, &cloud, std::nullopt, "Share task"));
  EXPECT_EQ(hidden->maximumSize(), QSize(0, 0));
  EXPECT_TRUE(hidden->findChildren<QPushButton*>().isEmpty());

  std::unique_ptr<QWidget> offer(shareSectionRow(&window, true, "Shared — manage members", onShare,
                                                 &cloud, std::nullopt, "Share task"));
  EXPECT_EQ(buttonTexts(offer.get()), QStringList{"Share task"});
  QTest::mouseClick(offer->findChild<QPushButton*>(), Qt::LeftButton);
  EXPECT_EQ(shareCalls, 1);
  snapshot(offer.get(), QStringLiteral("share_row_offer"));

  // A shared record shows management whatever the shareable flag says.
  std::unique_ptr<QWidget> manage(shareSectionRow(&window, false, "Shared — manage members",
                                                  onShare, &cloud, QStringLiteral("s9"),
                                                  "Share task"));
  EXPECT_EQ(buttonTexts(manage.get()), QStringList{"Shared — manage members"});
  EXPECT_NE(manage->findChild<QLabel*>(QStringLiteral("memberAvatars")), nullptr);
  QTest::mouseClick(manage->findChild<QPushButton*>(), Qt::LeftButton);
  // The click goes to the session with the share's id. shareCalls stays at 1 from the offer row
  // above, so managing does not start a new share.
  EXPECT_EQ(cloud.managed, QStringList{"s9"});
  EXPECT_EQ(shareCalls, 1);
  snapshot(manage.get(), QStringLiteral("share_row_manage"));
}

// Gives the share flows a window in which messages can appear, and a fresh fake session per test.
// The messenger outlives the fixture, so its message is cleared both before and after a test.
// Members are constructed in order, which is why window comes before the overlay that takes it as
// parent and is deleted with it.
class ShareFlows : public ::testing::Test {
 protected:
  void SetUp() override { SnackBarMessenger::instance().clear(); }
  void TearDown() override { SnackBarMessenger::instance().clear(); }
  QString snack() const { return SnackBarMessenger::instance().currentText(); }

  TestWindow window;
  SnackBarOverlay* overlay = new SnackBarOverlay(&window);
  FakeShareSession cloud;
};

TEST_F(ShareFlows, ShareRecordAsksCreatesThenOpensManagement) {
  int rebuilt = 0;
  int created = 0;
  // A coroutine lambda reads its captures through the closure object, so that object must outlive
  // the call. Both create and created live until the test ends, after the flow has been waited
  // for.
  auto create = [&created]() -> QCoro::Task<std::optional<ShareHead>> {
    ++created;
    co_return ShareHead{.id = QStringLiteral("new"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("task")};
  };
  auto task = shareRecordFlow(
      &window, QStringLiteral("Moves this task…"), [&rebuilt] { ++rebuilt; }, &cloud, create,
      QStringLiteral("Share “Milk”?"));
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(buttonTexts(dialog), (QStringList{"Cancel", "Share"}));
  QTest::mouseClick(named(dialog, "confirmButton"), Qt::LeftButton);
  // Confirming runs the rest of the flow: the share is created once, the rebuild callback runs
  // once, and management opens for the id that create returned.
  QCoro::waitFor(task);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(cloud.managed, QStringList{"new"});
}

TEST_F(ShareFlows, ShareRecordDeclinedDoesNothing) {
  int created = 0;
  auto create = [&created]() -> QCoro::Task<std::optional<ShareHead>> {
    ++created;
    co_return std::nullopt;
  };
  auto task = shareRecordFlow(&window, "text", {}, &cloud, create, "title");
  // Escape ends the flow before create is reached, so the count stays at 0 and no message appears.
  QTest::keyClick(shownDialog(), Qt::Key_Escape);
  QCoro::waitFor(task);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(snack(), QString());
}

TEST_F(ShareFlows, ShareRecordFailureShowsTheServiceErrorFirst) {
  // create gives no share in either case. If the session holds an error text, that text is shown;
  // otherwise the general message is used.
  for (auto [error, expected] :
       {std::pair{std::optional<QString>(QStringLiteral("Recurring tasks can't be shared.")),
                  QStringLiteral("Recurring tasks can't be shared.")},
        std::pair{std::optional<QString>(), QStringLiteral("Couldn't create the share.")}}) {
    SnackBarMessenger::instance().clear();
    cloud.error = error;
    int rebuilt = 0;
    auto create = []() -> QCoro::Task<std::optional<ShareHead>> { co_return std::nullopt; };
    auto task = shareRecordFlow(
        &window, "text", [&rebuilt] { ++rebuilt; }, &cloud, create, "title");
    QTest::mouseClick(named(shownDialog(), "confirmButton"), Qt::LeftButton);
    QCoro::waitFor(task);
    EXPECT_EQ(snack(), expected);
    // A failed creation must neither rebuild the caller nor open management.
    EXPECT_EQ(rebuilt, 0);
    EXPECT_TRUE(cloud.managed.isEmpty());
  }
}

TEST_F(ShareFlows, MemberLeavesAtOnceWithoutAQuestion) {
  const ShareHead theirs{.id = QStringLiteral("s2"), .ownerUid = QStringLiteral("them"), .kind = QStringLiteral("task")};
  bool dialogSeen = false;
  // The callback runs while the session is being called and notes whether a dialog is open at that
  // moment. Looking only afterwards would miss one that had already closed.
  cloud.duringCall = [&dialogSeen] { dialogSeen = shownDialog() != nullptr; };
  auto task = deleteOrLeaveShareFlow(&window, "“Milk” is shared.", &cloud, theirs);
  EXPECT_TRUE(QCoro::waitFor(task));
  EXPECT_FALSE(dialogSeen);
  EXPECT_EQ(cloud.left, QStringList{"s2"});
  EXPECT_TRUE(cloud.deleted.isEmpty());
}

TEST_F(ShareFlows, OwnerIsAskedBeforeDeletingForEveryone) {
  const ShareHead mine{.id = QStringLiteral("s1"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("task")};
  // The cancelled pass comes first and shares the session with the confirmed one. The single "s1"
  // in deleted after the loop thus shows that cancelling deleted nothing.
  for (auto [how, expected] : {std::pair{Close::cancel, false}, std::pair{Close::confirm, true}}) {
    auto task = deleteOrLeaveShareFlow(&window, "“Milk” is shared.", &cloud, mine);
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(buttonReading(dialog, "Delete"), nullptr);
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Delete for everyone?"));
    closeWith(dialog, how);
    EXPECT_EQ(QCoro::waitFor(task), expected);
  }
  EXPECT_EQ(cloud.deleted, QStringList{"s1"});
}

TEST_F(ShareFlows, FailuresShowTheirMessage) {
  const ShareHead mine{.id = QStringLiteral("s1"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("task")};
  const ShareHead theirs{.id = QStringLiteral("s2"), .ownerUid = QStringLiteral("them"), .kind = QStringLiteral("task")};
  cloud.deleteSucceeds = false;
  cloud.leaveSucceeds = false;

  // Leaving asks no question, so the task can be awaited at once. No error text has been set,
  // which brings up the general message.
  auto leaving = deleteOrLeaveShareFlow(&window, "m", &cloud, theirs);
  EXPECT_FALSE(QCoro::waitFor(leaving));
  EXPECT_EQ(snack(), QStringLiteral("Couldn't leave the share."));

  // Clears the message from the leaving attempt, so the next check cannot pass or fail because of
  // it.
  SnackBarMessenger::instance().clear();
  cloud.error = QStringLiteral("Couldn't delete the share — check your connection.");
  auto deleting = deleteOrLeaveShareFlow(&window, "m", &cloud, mine);
  // An owner is asked first, so the call that fails is reached only after the question is
  // confirmed.
  QTest::mouseClick(named(shownDialog(), "confirmButton"), Qt::LeftButton);
  EXPECT_FALSE(QCoro::waitFor(deleting));
  EXPECT_EQ(snack(), QStringLiteral("Couldn't delete the share — check your connection."));
}

TEST_F(ShareFlows, EditorClosedDuringTheCallShowsNothing) {
  // The editor is a child of the fixture's window, so the overlay is still there. If no message
  // appears, it is because the editor was hidden, not because there was nowhere to show it.
  QWidget* editor = new QWidget(&window);
  editor->show();
  const ShareHead theirs{.id = QStringLiteral("s2"), .ownerUid = QStringLiteral("them"), .kind = QStringLiteral("task")};
  cloud.leaveSucceeds = false;
  // Hides the editor in the middle of the call, as if the user had closed it while the session was
  // busy. The flow still reports false, but it must not raise a message for an editor that is gone
  // from view.
  cloud.duringCall = [editor] { editor->hide(); };
  auto task = deleteOrLeaveShareFlow(editor, "m", &cloud, theirs);
  EXPECT_FALSE(QCoro::waitFor(task));
  EXPECT_EQ(snack(), QString());
}
