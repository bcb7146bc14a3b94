/*
 * Shows the dialog for an invite link and, on request, joins the share behind it. The dialog is
 * drawn from its fields: rebuild empties the column and chooses one view from the token, the
 * session, loading_, preview_ and joining_, so load and onJoin change fields and then call it.
 * After a successful join the dialog closes and a snack bar reports it. For a project,
 * openJoinedProject then opens the canvas, waiting for it if it is not there yet.
 */
#include "widgets/sharing/invite_receive_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/shares/share_head.h"
#include "state/shares/shares_service.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace {

constexpr int kLoadingHeight = 80;
constexpr int kJoinSpinner = 18;
constexpr int kContentWidth = 320;

// The last line serves projects and any kind not named above it.
QString roleLine(const QString& kind) {
  if (kind == u"event") return QStringLiteral("You'll join as a viewer — the event appears on your schedule.");
  if (kind == u"task") return QStringLiteral("You'll join as an editor of this task.");
  if (kind == u"chapter") return QStringLiteral("You'll join as an editor of this chapter.");
  return QStringLiteral("You'll join as an editor — the project appears in your Projects.");
}

// The joined project's canvas comes with the share's first sync: it opens
// then, unless the user has left the Projects page by that time.
void openJoinedProject(AppState& app, AppRouter& router, const QString& shareId) {
  // Both the immediate check and the later signal handler use this search, so it holds its own
  // copy of the share id. Canvases that belong to a parent goal are passed over, even with the
  // same share id.
  const auto joinedCanvas = [&app, shareId]() -> std::shared_ptr<Canvas> {
    for (const std::shared_ptr<Canvas>& canvas : app.canvases())
      if (canvas->shareId == shareId && !canvas->parentGoalId) return canvas;
    return nullptr;
  };
  if (const std::shared_ptr<Canvas> canvas = joinedCanvas()) {
    router.openCanvas(canvas->id);
    return;
  }
  // Owns both connections made below: deleting it ends them together, and as the router's child it
  // cannot outlive the router.
  auto* watch = new QObject(&router);
  // deleteLater takes effect once control is back in the event loop, so a signal can still arrive
  // after stop. The flag turns such a late call away, and it is shared because the handlers hold
  // copies.
  const auto done = std::make_shared<bool>(false);
  const auto stop = [watch, done] {
    *done = true;
    watch->deleteLater();
  };
  QObject::connect(&app.projectsBus(), &ChangeBus::changed, watch, [&router, joinedCanvas, done, stop] {
    if (*done) return;
    if (const std::shared_ptr<Canvas> canvas = joinedCanvas()) {
      // Stopped before opening, so signals set off by openCanvas find the wait already over.
      stop();
      router.openCanvas(canvas->id);
    }
  });
  // Leaving the Projects page cancels the wait, so a canvas that syncs later does not pull the
  // user back.
  QObject::connect(&router, &AppRouter::changed, watch, [&router, done, stop] {
    if (!*done && router.current().surface != AppSurface::Projects) stop();
  });
}

QProgressBar* busyIndicator() {
  auto* bar = new QProgressBar;
  // An empty range makes QProgressBar show activity without a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  return bar;
}

class InviteReceiveDialog : public ModalDialog {
 public:
  InviteReceiveDialog(QWidget* context, QString token)
      : ModalDialog(context), token_(std::move(token)), session_(CloudSessionScope::maybeOf(context)) {
    setObjectName(QStringLiteral("inviteReceiveDialog"));
    column_ = dialogColumn(this, QString());
    fitContentWidth(this, column_, kContentWidth);
    rebuild();
    // The look-up waits for the first frame.
    QTimer::singleShot(0, this, [this] { [[maybe_unused]] auto run = load(); });
  }

  bool signedIn() const { return session_ && session_->accountReady(); }

 private:
  // A token not of the invitations' shape can never join anything.
  bool validLink() const { return isInviteToken(token_); }

  // Asks for the preview once. Without an account that is ready or a well-formed token no request
  // is made, and the redraw shows the fitting message.
  QCoro::Task<> load() {
    const QPointer<InviteReceiveDialog> self(this);
    if (signedIn() && validLink()) {
      QCoro::Task<std::optional<InvitePreview>> asking = session_->shares().previewInviteLink(token_);
      const std::optional<InvitePreview> preview = co_await asking;
      // The dialog may have been destroyed during the wait, or closed but not yet deleted; in both
      // cases there is nothing to redraw.
      if (!self || !isVisible()) co_return;
      preview_ = preview;
    }
    loading_ = false;
    rebuild();
  }

  void addTitle(const QString& text) {
    QLabel* title = dialogTitle(text);
    title->setObjectName(QStringLiteral("inviteTitle"));
    column_->addWidget(title);
  }

  void addClose() {
    QPushButton* close = textButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    column_->addLayout(dialogButtonRow({close}));
  }

  void addUnavailable(const std::optional<QString>& why) {
    addTitle(QStringLiteral("Link unavailable"));
    column_->addWidget(dialogBody(why.value_or(QStringLiteral(
        "This invite link is no longer available — it may have been reset, or the link is "
        "wrong."))));
    addClose();
  }

  // The order of the tests matters. A malformed token comes first, since signing in could not help
  // it. The sign-in test comes before the views that follow because signedIn() also proves that
  // session_ is not null, which the error look-up in the failed view relies on.
  void rebuild() {
    clearLayout(column_);
    if (!validLink()) {
      addUnavailable(std::nullopt);
    } else if (!signedIn()) {
      addTitle(QStringLiteral("Sign in to accept the invitation"));
      column_->addWidget(dialogBody(QStringLiteral(
          "Someone shared their work with you. Sign in (or create a free account) in Settings → "
          "Account, then open the invite link again to join.")));
      addClose();
    } else if (loading_) {
      auto* box = new QWidget;
      box->setObjectName(QStringLiteral("inviteLoading"));
      box->setFixedHeight(kLoadingHeight);
      auto* row = new QHBoxLayout(box);
      row->addWidget(busyIndicator(), 0, Qt::AlignCenter);
      column_->addWidget(box);
    } else if (!preview_) {
      addUnavailable(session_->shares().error());
    } else {
      addTitle(preview_->name.isEmpty() ? QStringLiteral("Invitation") : preview_->name);
      auto* lines = new QVBoxLayout;
      lines->setSpacing(tokens::kSpaceMd);
      lines->addWidget(dialogBody(preview_->ownerName + QStringLiteral(" invited you to collaborate.")));
      QLabel* role = mutedLine(roleLine(preview_->kind));
      role->setObjectName(QStringLiteral("inviteRoleLine"));
      lines->addWidget(role);
      column_->addLayout(lines);
      QPushButton* cancel = textButton(QStringLiteral("Cancel"));
      cancel->setObjectName(QStringLiteral("cancelButton"));
      // While joining, the button has no text and holds a small busy bar in a layout of its own.
      QPushButton* join = filledButton(joining_ ? QString() : QStringLiteral("Join"));
      join->setObjectName(QStringLiteral("joinButton"));
      if (joining_) {
        auto* spin = new QHBoxLayout(join);
        spin->setContentsMargins(0, 0, 0, 0);
        QProgressBar* bar = busyIndicator();
        bar->setFixedSize(kJoinSpinner, kJoinSpinner);
        spin->addWidget(bar, 0, Qt::AlignCenter);
      }
      // Both buttons are disabled until the service has answered, so the join cannot be started
      // twice or cancelled halfway from here.
      cancel->setEnabled(!joining_);
      join->setEnabled(!joining_);
      connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
      connect(join, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = onJoin(); });
      column_->addLayout(dialogButtonRow({cancel, join}));
    }
    // Wrapped lines know their height once the new content is laid out.
    QTimer::singleShot(0, this, [this] { adjustSize(); });
  }

  QCoro::Task<> onJoin() {
    if (joining_ || !session_ || !preview_) co_return;
    const QPointer<InviteReceiveDialog> self(this);
    // These are looked up through the parent while the dialog surely exists. Closing it may
    // destroy it, so the code after done() uses these locals and no members.
    const QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(parentWidget());
    const QPointer<AppRouter> router = Scope<AppRouter>::maybeOf(parentWidget());
    const QPointer<AppState> app = AppScope::maybeOf(parentWidget());
    SharesService& shares = session_->shares();
    const InvitePreview preview = *preview_;
    joining_ = true;
    rebuild();
    QCoro::Task<bool> joiningTask = shares.joinShareByToken(token_);
    const bool joined = co_await joiningTask;
    // If the dialog was closed during the wait, everything ends here, with no message and no
    // change of page, whatever the answer was.
    if (!self || !isVisible()) co_return;
    done(joined ? QDialog::Accepted : QDialog::Rejected);
    if (messenger) {
      messenger->showSnackBar(
          joined ? QStringLiteral("Joined \"") + preview.name + u'"'
                 : shares.error().value_or(QStringLiteral("Couldn't join the share.")));
    }
    if (joined && preview.kind == u"project" && router) {
      // The tab is switched first because the wait in openJoinedProject gives up when the router
      // reports a surface other than Projects.
      router->goTab(AppSurface::Projects);
      if (app) openJoinedProject(*app, *router, preview.shareId);
    }
  }

  QString token_;
  QPointer<CloudSessionScope> session_;
  QVBoxLayout* column_ = nullptr;
  // Starts as true, so the rebuild in the constructor can show the busy view before load has run.
  bool loading_ = true;
  bool joining_ = false;
  // Empty both during the look-up and after a failed one; loading_ tells the two apart.
  std::optional<InvitePreview> preview_;
};

}  // namespace

QCoro::Task<> showInviteReceiveDialog(QWidget* context, QString token) {
  if (!context) co_return;
  DialogHandle<InviteReceiveDialog> dialog(new InviteReceiveDialog(context, std::move(token)));
  // Waiting here keeps the handle in the coroutine's frame until the dialog has closed.
  co_await runModal(dialog.get());
}

}  // namespace lumenfold
