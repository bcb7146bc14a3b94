/*
 * Shows the people of a share in a modal dialog and lets the owner change who they are and how
 * they join. The dialog looks the share up in SharesService by id, draws a column of rows from it,
 * and draws that column from scratch each time the service emits changed. User actions run as
 * coroutines on the service, and those that touch the dialog after waiting first check that it
 * still exists. The chosen invite role, the address that has no account and the pending e-mail
 * invitations live in the dialog's own fields, because the widgets showing them are replaced on a
 * rebuild.
 */
#include "widgets/sharing/manage_share_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "state/shares/shares_service.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/segment_style.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/member_avatar.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {
namespace {

// A radius, not a width: MemberAvatar makes itself 2 * 12 = 24 pixels square.
constexpr int kRowAvatar = 12;
constexpr int kNoticePadding = 10;

// One default serves the invite link sentence, the first choice under "Invite as", a member whose
// role is the bare "invited", and a pending invitation that carries no role.
QString defaultRoleFor(const QString& kind) { return ShareHead::defaultMemberRole(kind); }

// "an editor" or "a viewer".
QString roleWithArticle(const QString& role) {
  // Just "editor" gets "an", so another role that starts with a vowel would need its own case
  // here.
  return (role == u"editor" ? QStringLiteral("an ") : QStringLiteral("a ")) + role;
}

// Turns the two compound invited roles into words; any other value, the bare "invited" included,
// is shown as it stands.
QString plainRole(const QString& role) {
  if (role == u"invited:editor") return QStringLiteral("invited as editor");
  if (role == u"invited:viewer") return QStringLiteral("invited as viewer");
  return role;
}


QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  // A plain frame draws its line in the widget's foreground role, so moving that role to Mid makes
  // the line fainter than text.
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// The box that offers an e-mail invitation when no account uses the address.
class NoticeBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Read at paint time rather than stored, so a repaint picks up the theme that applies then.
    const Theme& t = sharingTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(t.colors.surfaceContainerHighest));
    p.drawRoundedRect(QRectF(rect()), tokens::kRadiusSm, tokens::kRadiusSm);
  }
};

// Title, buttons and the address field are made once in the constructor; the rest of the content
// belongs to rebuild() and may be replaced at any change, so nothing outside it should keep
// pointers to rows or their buttons.
class ManageShareDialog : public ModalDialog {
 public:
  ManageShareDialog(QWidget* context, SharesService& shares, QString shareId)
      : ModalDialog(context), shares_(&shares), shareId_(std::move(shareId)) {
    setObjectName(QStringLiteral("manageShareDialog"));
    auto* outer = dialogColumn(this, QString());
    title_ = dialogTitle(QString());
    title_->setObjectName(QStringLiteral("manageShareTitle"));
    outer->addWidget(title_);
    fitContentWidth(this, outer, tokens::kDialogWidthSm);
    // Only this column scrolls and is emptied by rebuild(); the title above it and the button row
    // below it stay in place.
    column_ = scrollingColumn(this, outer);
    column_->setSpacing(8);
    refresh_ = textButton(QStringLiteral("Refresh"));
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    QPushButton* done = filledButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    connect(refresh_, &QPushButton::clicked, this, [this] {
      // The task object is dropped on purpose here and in the other handlers: a QCoro task starts
      // at once and runs on without it. Naming the result just quiets the unused-value warning.
      if (shares_) [[maybe_unused]] auto run = shares_->refresh();
    });
    connect(done, &QPushButton::clicked, this, [this] { this->done(QDialog::Accepted); });
    outer->addLayout(dialogButtonRow({refresh_, done}));

    // Starts hidden, as a child of the dialog; addOwnerSections() is what puts it in the column,
    // so a member who isn't the owner doesn't see it.
    email_ = new QLineEdit(this);
    email_->setObjectName(QStringLiteral("inviteEmail"));
    email_->setPlaceholderText(QStringLiteral("email address"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email_->hide();
    // textEdited fires for typing but not for clear(), so emptying the field from code doesn't
    // come through here. A typed change withdraws the offer to e-mail the earlier address, which
    // no longer matches the field.
    connect(email_, &QLineEdit::textEdited, this, [this] {
      if (!noAccountEmail_) return;
      noAccountEmail_.reset();
      rebuild();
    });
    connect(email_, &QLineEdit::returnPressed, this, [this] { [[maybe_unused]] auto run = addMember(); });

    connect(&shares, &SharesService::changed, this, [this] { rebuild(); });
    rebuild();
    // Waits for the event loop because loadPendingInvites() discards its result unless the dialog
    // is visible, which it isn't yet during construction.
    QTimer::singleShot(0, this, [this] { [[maybe_unused]] auto run = loadPendingInvites(); });
  }

 private:
  // Looked up anew on each call, so the dialog doesn't hold on to an outdated share. Callers must
  // expect null, also when the service is gone.
  SharesService::SharePtr share() const { return shares_ ? shares_->shareById(shareId_) : nullptr; }
  // Falls back to "project" while the share can't be found, so that inviteRole() has a kind to
  // take a default from.
  QString kind() const {
    const SharesService::SharePtr s = share();
    return s ? s->kind : QStringLiteral("project");
  }
  QString inviteRole() const { return inviteRole_.value_or(defaultRoleFor(kind())); }
  // Asked after a wait: a dialog that is closed but not yet destroyed should not change its
  // widgets or raise messages.
  bool shown() const { return isVisible(); }

  void snack(const QString& text) {
    // Sought from the dialog's parent, so the message belongs to the window behind it. Without a
    // messenger there the text is dropped.
    if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(parentWidget()))
      messenger->showSnackBar(text);
  }

  // Redraws everything that depends on the share, the busy flag or the dialog's own fields. Call
  // it after changing any of those fields; changes in the service arrive through its changed
  // signal.
  void rebuild() {
    if (!shares_) return;
    // The field keeps its text and focus across rebuilds.
    column_->removeWidget(email_);
    // Back under the dialog before clearLayout() runs, so the field isn't cleared away with the
    // rows around it. It stays hidden unless addOwnerSections() adds it again.
    email_->setParent(this);
    email_->hide();
    clearLayout(column_);
    // Held until the column is built, since memberRow() and addOwnerSections() take references
    // into this share.
    const SharesService::SharePtr s = share();
    const bool busy = shares_->busy();
    refresh_->setEnabled(!busy);
    title_->setText(s ? s->name : QStringLiteral("Shared"));
    if (!s) {
      column_->addWidget(dialogBody(QStringLiteral("Share details are still loading — try Refresh.")));
      relayout();
      return;
    }
    const bool owner = shares_->isOwner(shareId_);
    column_->addWidget(sharingHeading(QStringLiteral("Members")));
    // While the service is busy the owner gets the same plain rows as everyone else, so no second
    // role change or removal can be started from them.
    for (const QString& uid : s->memberUids()) column_->addWidget(memberRow(*s, uid, owner && !busy));
    if (owner) addOwnerSections(*s, busy);
    // With an address waiting in noAccountEmail_, the notice box already explains the failure and
    // offers a way on, so the error line is left out.
    if (shares_->error() && !noAccountEmail_) {
      auto* error = new QLabel(*shares_->error());
      error->setObjectName(QStringLiteral("shareError"));
      error->setWordWrap(true);
      const Theme& t = sharingTheme(this);
      QPalette palette = error->palette();
      palette.setColor(QPalette::WindowText, t.color(t.colors.error));
      error->setPalette(palette);
      column_->addWidget(error);
    }
    relayout();
  }

  // Puts the resize off until control returns to the event loop, when the column is complete,
  // instead of measuring it in the middle of a rebuild.
  void relayout() {
    QTimer::singleShot(0, this, [self = QPointer<ManageShareDialog>(this)] {
      if (self) self->adjustSize();
    });
  }

  QWidget* memberRow(const ShareHead& s, const QString& uid, bool manage) {
    const QString role = s.roleOf(uid).value_or(QStringLiteral("editor"));
    // The owner's own row is never changeable, so owners can't demote or remove themselves here.
    const bool changeable = manage && uid != s.ownerUid;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("memberRow"));
    row->setProperty("uid", uid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new MemberAvatar(*shares_, uid, kRowAvatar));
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("memberLabel"));
    showOwnerLabel(label, *shares_, uid, QString());
    // Ignoring the label's width hint keeps a long name from widening the dialog; the stretch of 1
    // gives it the space the other parts leave.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(label, 1);
    if (!changeable) {
      QLabel* text = mutedLine(plainRole(role));
      text->setObjectName(QStringLiteral("memberRole"));
      text->setWordWrap(false);
      line->addWidget(text);
      return row;
    }
    if (ShareHead::isInvitedRole(role)) {
      QLabel* invited = mutedLine(QStringLiteral("invited · "));
      invited->setWordWrap(false);
      line->addWidget(invited);
    }
    auto* choice = new ChoiceBox;
    choice->setObjectName(QStringLiteral("memberRoleChoice"));
    choice->addItems({QStringLiteral("editor"), QStringLiteral("viewer")});
    // An invited member is shown by the role they would get: "invited:viewer" selects "viewer",
    // the bare "invited" selects the default for the share's kind, and what remains, such as
    // "invited:editor", selects "editor".
    const QString value = role == u"viewer" || role == u"invited:viewer" ? QStringLiteral("viewer")
                          : role == u"invited"                            ? defaultRoleFor(s.kind)
                                                                          : QStringLiteral("editor");
    choice->setCurrentText(value);
    // activated fires when the user picks an entry, not on setCurrentText() above, so filling in
    // the row doesn't send a role change.
    connect(choice, &QComboBox::activated, this, [this, uid, choice](int) {
      const QString picked = choice->currentText();
      // The lambda captures nothing and takes its values as parameters, which are copied into the
      // coroutine. It can therefore finish even if a rebuild has removed this row or the dialog
      // has closed. The result isn't read; the column follows the changed signal.
      [](QPointer<SharesService> shares, QString shareId, QString uid, QString role) -> QCoro::Task<> {
        if (!shares) co_return;
        QCoro::Task<bool> changing = shares->setMemberRole(shareId, uid, role);
        co_await changing;
      }(shares_, shareId_, uid, picked);
    });
    line->addWidget(choice);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeMember"));
    remove->setToolTip(QStringLiteral("Remove member"));
    remove->setAutoRaise(true);
    const Theme& t = sharingTheme(this);
    remove->setIcon(glyphIcon(Glyph::personRemove, t.color(t.colors.error), tokens::kIconMd));
    remove->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    connect(remove, &QToolButton::clicked, this, [this, uid] {
      // Built like the role change above: parameters instead of captures, so the removal doesn't
      // depend on the button that started it.
      [](QPointer<SharesService> shares, QString shareId, QString uid) -> QCoro::Task<> {
        if (!shares) co_return;
        QCoro::Task<bool> removing = shares->removeMember(shareId, uid);
        co_await removing;
      }(shares_, shareId_, uid);
    });
    line->addWidget(remove);
    return row;
  }

  void addOwnerSections(const ShareHead& s, bool busy) {
    const Theme& t = sharingTheme(this);
    const QColor ink = palette().color(QPalette::ButtonText);
    column_->addWidget(dialogBody(
        QStringLiteral("Anyone who opens the invite link joins instantly as ") +
        roleWithArticle(defaultRoleFor(s.kind)) +
        QStringLiteral(".")));
    auto* linkRow = new QHBoxLayout;
    QPushButton* copy = textButton(QStringLiteral("Copy invite link"));
    copy->setObjectName(QStringLiteral("copyInviteLink"));
    copy->setIcon(glyphIcon(Glyph::link, ink, tokens::kIconMd));
    copy->setEnabled(!busy);
    connect(copy, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = copyLink(); });
    linkRow->addWidget(copy, 1);
    auto* reset = new QToolButton;
    reset->setObjectName(QStringLiteral("resetInviteLink"));
    reset->setToolTip(QStringLiteral("Reset link — the old link stops working"));
    reset->setAutoRaise(true);
    reset->setIcon(glyphIcon(Glyph::refresh, ink, tokens::kIconMd));
    reset->setEnabled(!busy);
    connect(reset, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto run = resetLink(); });
    linkRow->addWidget(reset);
    column_->addLayout(linkRow);

    column_->addWidget(divider());
    column_->addWidget(sharingHeading(QStringLiteral("Invite someone")));
    // Tells the owner where the invited person will find the invitation; a kind other than task or
    // event gets the Projects page.
    const QString where = s.kind == u"task"    ? QStringLiteral("from their task list")
                          : s.kind == u"event" ? QStringLiteral("right on their schedule")
                                               : QStringLiteral("on their Projects page");
    column_->addWidget(mutedLine(QStringLiteral("Use the email they sign in with. They accept or decline ") +
                                 where + QStringLiteral(".")));
    column_->addWidget(email_);
    email_->show();

    auto* roleRow = new QHBoxLayout;
    roleRow->addWidget(dialogBody(QStringLiteral("Invite as")));
    roleRow->addStretch(1);
    QToolButton* editor = choiceSegment(QStringLiteral("Editor"), QString(), nullptr);
    editor->setObjectName(QStringLiteral("inviteAsEditor"));
    QToolButton* viewer = choiceSegment(QStringLiteral("Viewer"), QString(), nullptr);
    viewer->setObjectName(QStringLiteral("inviteAsViewer"));
    // Anything but "viewer" counts as editor, so exactly one of the two segments starts out
    // checked.
    const bool asViewer = inviteRole() == u"viewer";
    editor->setChecked(!asViewer);
    viewer->setChecked(asViewer);
    styleSegments({editor, viewer}, {}, t, tokens::kSegmentHeight);
    connect(editor, &QToolButton::clicked, this, [this] { pickRole(QStringLiteral("editor")); });
    connect(viewer, &QToolButton::clicked, this, [this] { pickRole(QStringLiteral("viewer")); });
    roleRow->addWidget(editor);
    roleRow->addWidget(viewer);
    column_->addLayout(roleRow);

    QPushButton* send = filledButton(QStringLiteral("Send invite"));
    send->setObjectName(QStringLiteral("sendInvite"));
    send->setIcon(glyphIcon(Glyph::personAdd, t.color(t.colors.onPrimary), tokens::kIconMd));
    send->setEnabled(!busy);
    connect(send, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = addMember(); });
    column_->addWidget(send);

    // Shows the address that was tried rather than the field's text, because sendEmailInvite()
    // sends to this stored address.
    if (noAccountEmail_) {
      auto* box = new NoticeBox;
      box->setObjectName(QStringLiteral("noAccountNotice"));
      auto* inner = new QVBoxLayout(box);
      inner->setContentsMargins(kNoticePadding, kNoticePadding, kNoticePadding, kNoticePadding);
      inner->addWidget(dialogBody(QStringLiteral("No account uses ") + *noAccountEmail_ +
                                  QStringLiteral(" yet. Email them an invitation with a join link "
                                                 "instead — it works once they sign up.")));
      QPushButton* mail = textButton(QStringLiteral("Email an invitation"));
      mail->setObjectName(QStringLiteral("emailInvitation"));
      mail->setIcon(glyphIcon(Glyph::mailOutlined, ink, tokens::kIconMd));
      mail->setEnabled(!busy);
      connect(mail, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = sendEmailInvite(); });
      inner->addWidget(mail, 0, Qt::AlignLeft);
      column_->addWidget(box);
    }

    if (!pending_.empty()) {
      column_->addWidget(divider());
      column_->addWidget(sharingHeading(QStringLiteral("Pending email invites")));
      for (const ShareInvite& invite : pending_) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pendingInvite"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel;
        const QString full = invite.email.value_or(QString()) + QStringLiteral(" · ") +
                             invite.role.value_or(defaultRoleFor(s.kind));
        // Shortened by hand because a QLabel cuts long text off without an ellipsis. The tooltip
        // keeps the whole line.
        text->setText(
            text->fontMetrics().elidedText(full, Qt::ElideRight, tokens::kDialogWidthSm - 40));
        text->setToolTip(full);
        text->setObjectName(QStringLiteral("pendingInviteText"));
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, 1);
        auto* revoke = new QToolButton;
        revoke->setObjectName(QStringLiteral("revokeInvite"));
        revoke->setToolTip(QStringLiteral("Revoke — the emailed link stops working"));
        revoke->setAutoRaise(true);
        revoke->setIcon(glyphIcon(Glyph::close, ink, tokens::kIconMd));
        revoke->setEnabled(!busy);
        connect(revoke, &QToolButton::clicked, this,
                [this, token = invite.token] { [[maybe_unused]] auto run = this->revoke(token); });
        line->addWidget(revoke);
        column_->addWidget(row);
      }
    }
  }

  // The choice overrides the default for the share's kind from now on; the rebuild is what moves
  // the checked segment.
  void pickRole(const QString& role) {
    inviteRole_ = role;
    rebuild();
  }

  // Invites the typed address as a member. If the service reports that no account uses it, the
  // address is remembered and rebuild() shows the notice box that leads on to sendEmailInvite().
  QCoro::Task<> addMember() {
    const QString text = email_->text().trimmed();
    if (text.isEmpty() || !shares_) co_return;
    // The dialog may be destroyed during the wait. self then turns null, and it must be tested
    // before shown() or any field is used.
    const QPointer<ManageShareDialog> self(this);
    const QPointer<SharesService> shares = shares_;
    // Fixed before the wait, so the message names the role that was sent even if the user picks
    // another one meanwhile.
    const QString role = inviteRole();
    QCoro::Task<bool> adding = shares->addMemberByEmail(shareId_, text, role);
    const bool added = co_await adding;
    if (!self || !self->shown() || !shares) co_return;
    if (added) {
      email_->clear();
      snack(QStringLiteral("Invitation sent — they'll join as ") + roleWithArticle(role) +
            QStringLiteral("."));
      co_return;
    }
    // Recognised by the start of the service's error text, so that wording and this prefix have to
    // change together.
    if (shares->error().value_or(QString()).startsWith(QStringLiteral("No account"))) {
      noAccountEmail_ = text;
      rebuild();
    }
  }

  // Sends a join link to the address that addMember() found to have no account. On success it
  // withdraws the notice and reloads the pending list, where the new invitation should appear.
  QCoro::Task<> sendEmailInvite() {
    if (!noAccountEmail_ || !shares_) co_return;
    const QPointer<ManageShareDialog> self(this);
    const QString role = inviteRole();
    QCoro::Task<bool> sending = shares_->sendEmailInvite(shareId_, *noAccountEmail_, role);
    const bool sent = co_await sending;
    if (!sent || !self) co_return;
    if (self->shown()) {
      email_->clear();
      noAccountEmail_.reset();
      rebuild();
      snack(QStringLiteral("Invitation emailed — the link joins them as ") + roleWithArticle(role) +
            QStringLiteral("."));
    }
    // loadPendingInvites() makes its own visibility check, so this needs no more than a dialog
    // that still exists.
    co_await loadPendingInvites();
  }

  QCoro::Task<> copyLink() {
    if (!shares_) co_return;
    const QPointer<ManageShareDialog> self(this);
    const QPointer<SharesService> shares = shares_;
    QCoro::Task<std::optional<QString>> asking = shares->ensureInviteLink(shareId_);
    const std::optional<QString> link = co_await asking;
    if (!self || !self->shown() || !shares) co_return;
    // The service's own error text is preferred; the general sentence covers a failure that left
    // none.
    if (!link) {
      const QString error = shares->error().value_or(QString());
      snack(error.isEmpty() ? QStringLiteral("Couldn't create the invite link.") : error);
      co_return;
    }
    QApplication::clipboard()->setText(*link);
    snack(QStringLiteral("Invite link copied"));
  }

  // Waits twice, for the confirmation and for the service, and checks the dialog after each, as
  // either wait may outlast it.
  QCoro::Task<> resetLink() {
    const QPointer<ManageShareDialog> self(this);
    QCoro::Task<bool> asking = confirmDialog(
        this, QStringLiteral("Reset the invite link?"),
        {.message = QStringLiteral("The current link stops working immediately. People already in the "
                                   "share stay; the next \"Copy invite link\" creates a new one."),
         .confirmLabel = QStringLiteral("Reset link")});
    const bool confirmed = co_await asking;
    // shares_ is a field of the dialog, so it comes last: the test of self has to stop the
    // evaluation first if the dialog is gone.
    if (!confirmed || !self || !self->shown() || !shares_) co_return;
    const QPointer<SharesService> shares = shares_;
    QCoro::Task<bool> resetting = shares->resetInviteLink(shareId_);
    const bool reset = co_await resetting;
    if (!self || !self->shown() || !shares) co_return;
    if (reset) {
      snack(QStringLiteral("Invite link reset"));
      co_return;
    }
    const QString error = shares->error().value_or(QString());
    snack(error.isEmpty() ? QStringLiteral("Couldn't reset the invite link.") : error);
  }

  // Takes the token by value so that the coroutine owns it while waiting. The list is reloaded
  // whatever the outcome, so it shows what the service still reports as pending.
  QCoro::Task<> revoke(QString token) {
    if (!shares_) co_return;
    const QPointer<ManageShareDialog> self(this);
    QCoro::Task<bool> revoking = shares_->revokeEmailInvite(token);
    co_await revoking;
    if (!self) co_return;
    co_await loadPendingInvites();
  }

  QCoro::Task<> loadPendingInvites() {
    if (!shares_) co_return;
    const QPointer<ManageShareDialog> self(this);
    QCoro::Task<std::vector<ShareInvite>> loading = shares_->pendingEmailInvites(shareId_);
    std::vector<ShareInvite> pending = co_await loading;
    // A list that arrives after closing is discarded. This is also why the first load has to start
    // after the dialog is shown.
    if (!self || !self->shown()) co_return;
    pending_ = std::move(pending);
    rebuild();
  }

  // Not owned, and it may go away while the dialog is open; the pointer then turns null, which is
  // why methods test it before use.
  QPointer<SharesService> shares_;
  QString shareId_;
  QLabel* title_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QLineEdit* email_ = nullptr;
  // Empty until the user picks a segment, and until then inviteRole() follows the default for the
  // share's kind.
  std::optional<QString> inviteRole_;
  // Set while the notice box is offered; cleared by typing in the field or by a sent invitation.
  std::optional<QString> noAccountEmail_;
  std::vector<ShareInvite> pending_;
};

}  // namespace

QCoro::Task<> showManageShareDialog(QWidget* context, QString shareId) {
  CloudSessionScope* session = context ? CloudSessionScope::maybeOf(context) : nullptr;
  // Without a context or a session above it there are no shares to manage, so the task completes
  // at once and no dialog appears.
  if (!session) co_return;
  // The handle lives in the coroutine, so it holds the dialog until runModal() has finished.
  DialogHandle<ManageShareDialog> dialog(new ManageShareDialog(context, session->shares(), std::move(shareId)));
  co_await runModal(dialog.get());
}

}  // namespace lumenfold
