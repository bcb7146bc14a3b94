/*
 * Builds the Account page from the session's auth state and runs the sign-out flow.
 * AccountSubpageBody swaps its whole body on an auth or theme change, so the cards inside are
 * built afresh from the current user and are not updated in place. Sign-out is one long coroutine
 * that pops its own page early: it syncs, asks about what is still unpushed, unregisters push,
 * resets the session, signs out and then tidies local data, in that order. EmailVerificationRow
 * and SyncStatusBlock keep a little state of their own and funnel it through a redraw method.
 */
#include "pages/settings/account_section.h"

#include "pages/settings/sharing_privacy_section.h"

#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/settings/delete_account_dialog.h"
#include "pages/settings/profile_header.h"
#include "pages/settings/settings_kit.h"
#include "pages/settings/sign_in_security_section.h"
#include "state/app_state/app_state.h"
#include "state/push/push_service.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/sync_limit.h"
#include "widgets/auth/sign_in_screen.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Bounds the last sync before sign-out, so a slow network delays the flow by about 15 seconds at
// most and the unsynced counts then decide what to ask.
constexpr std::chrono::milliseconds kSignOutSyncLimit{15'000};
// The answers start at 2 because QDialog uses 0 for Rejected and 1 for Accepted; a lower value
// would be mistaken for a plain close.
constexpr int kRemoveAnswer = 2;
constexpr int kKeepAnswer = 3;

// Falls from the email to the uid to a fixed text. An empty email counts as missing, so the label
// is not blank for a user without one.
QString accountLabel(const std::optional<AuthUser>& user) {
  if (user && user->email && !user->email->isEmpty()) return *user->email;
  if (user && !user->uid.isEmpty()) return user->uid;
  return QStringLiteral("Signed in");
}

// "keep", "remove", or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askSignOut(QWidget* context) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("signOutDialog"));
  dialog->setWindowTitle(QStringLiteral("Sign out?"));
  QVBoxLayout* column = dialogColumn(dialog.get(), QStringLiteral("Sign out?"));
  column->addWidget(dialogBody(
      QStringLiteral("Keep: your plans stay on this device and reconnect when you sign back in.\n\n"
                     "Remove: erases this device's copy; your data stays in your account.")));
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QPushButton* remove = textButton(QStringLiteral("Remove my data"));
  QPushButton* keep = filledButton(QStringLiteral("Keep data on this device"));
  // The button handlers capture the plain pointer; the dialog is also their context object, so the
  // connections end with it.
  ModalDialog* raw = dialog.get();
  QObject::connect(cancel, &QPushButton::clicked, raw, &QDialog::reject);
  QObject::connect(remove, &QPushButton::clicked, raw, [raw] { raw->done(kRemoveAnswer); });
  QObject::connect(keep, &QPushButton::clicked, raw, [raw] { raw->done(kKeepAnswer); });
  column->addLayout(dialogButtonRow({cancel, remove, keep}));
  const std::optional<int> result = co_await runModal(raw);
  // Cancel rejects with 0 and a dismissal may give no result; neither equals an answer code, so
  // both fall through to none.
  if (result == kKeepAnswer) co_return QStringLiteral("keep");
  if (result == kRemoveAnswer) co_return QStringLiteral("remove");
  co_return std::nullopt;
}

// Done when the cycle ended within the limit and the engine is not offline.
QCoro::Task<bool> syncedWithin(FirestoreSyncService& sync) {
  // An exception from the wait, whatever its cause, becomes false, so a failed sync cannot break
  // off the sign-out that awaits it.
  try {
    // The lambda takes the service as a parameter and captures nothing: parameters are copied into
    // the coroutine frame, while captures would live in the temporary lambda object and dangle
    // after the first suspension.
    co_await withinLimit(
        [](FirestoreSyncService& s) -> QCoro::Task<bool> {
          co_await s.syncNow();
          co_return true;
        }(sync),
        kSignOutSyncLimit, wallClockTimers(), QStringLiteral("Sync"));
  } catch (const std::exception&) {
    co_return false;
  }
  // A cycle can end without throwing and still leave the engine offline, so the status has the
  // last word.
  co_return sync.status() != FirestoreSyncStatus::Offline;
}

}  // namespace

QString passwordChangedElsewhereText() {
  return QStringLiteral("Your password was changed on another device — sign in again.");
}

// Drops the fraction at each unit: 59 s gives "59s ago", 3,599 s gives "59m ago", 86,399 s gives
// "23h ago" and 90,000 s gives "1d ago". A moment ahead of now, as with a clock set back, is held
// at zero and reads "0s ago". Days are tested before hours because the last line takes whatever is
// left.
QString agoText(DateTime moment, DateTime now) {
  const qint64 seconds = std::max<qint64>(0, (now.microsSinceEpoch() - moment.microsSinceEpoch()) /
                                                 1'000'000);
  if (seconds < 60) return QStringLiteral("%1s ago").arg(seconds);
  if (seconds < 3600) return QStringLiteral("%1m ago").arg(seconds / 60);
  if (seconds >= 86400) return QStringLiteral("%1d ago").arg(seconds / 86400);
  return QStringLiteral("%1h ago").arg(seconds / 3600);
}

// --- AccountSubpageBody

AccountSubpageBody::AccountSubpageBody(CloudSession& session, QWidget* parent)
    : QWidget(parent), session_(&session) {
  setObjectName(QStringLiteral("accountBody"));
  column_ = bareColumn(this);
  connect(&session.auth(), &AuthService::authChanges, this, &AccountSubpageBody::rebuild);
  // Icons are painted in the palette colour of the moment they are made, so a new theme needs new
  // widgets and not just a repaint.
  retintOnThemeChange(this, [this] { rebuild(); });
  rebuild();
}

void AccountSubpageBody::rebuild() {
  // The session is held weakly; once it is gone the last body stays up as it was.
  if (!session_) return;
  if (QWidget* old = body_) {
    // Unparenting takes the old body out of the page at once, while deleteLater leaves its
    // destruction to the event loop, so a button whose click led to this rebuild is not destroyed
    // inside its own handler.
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  // A missing uid is what counts as signed out here.
  if (!session_->auth().uid()) {
    body_ = signedOutCard();
  } else {
    body_ = new QWidget(this);
    QVBoxLayout* column = bareColumn(body_, 12);
    column->addWidget(signedInColumn());
    column->addWidget(divider());
    column->addWidget(new SectionHeader(QStringLiteral("Sign-in & security")));
    column->addWidget(new SignInSecuritySection(*session_));
    column->addWidget(deleteSection());
  }
  column_->addWidget(body_);
  // On a page already showing, the new body is shown right away; before the first show, the page's
  // own show brings it along.
  if (isVisible()) body_->show();
}

QWidget* AccountSubpageBody::divider() {
  auto* line = new QFrame;
  // A Plain frame is drawn in the widget's foreground colour, so the Mid role set below is what
  // makes the line faint. It has no parent until a layout takes it.
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QWidget* AccountSubpageBody::deleteSection() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("deleteAccountSection"));
  QVBoxLayout* column = bareColumn(box, 4);
  column->addWidget(divider());
  QPushButton* remove = destructiveTextButton(QStringLiteral("Delete account…"));
  remove->setObjectName(QStringLiteral("deleteAccount"));
  // The box serves as context for both the connection and the dialog, so the handler goes away
  // when a rebuild deletes the box.
  connect(remove, &QPushButton::clicked, box,
          [box] { [[maybe_unused]] auto shown = showDeleteAccountDialog(box); });
  column->addWidget(remove, 0, Qt::AlignLeft);
  column->addWidget(mutedLine(QStringLiteral("Permanently erases your account and everything synced to it.")));
  return box;
}

QWidget* AccountSubpageBody::signedOutCard() {
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("signedOutCard"));
  QVBoxLayout* column = bareColumn(card, 12);
  // The reason is shown only when a password change ended the session; after an ordinary sign-out
  // the card holds just the invitation.
  if (session_->auth().signedOutByPasswordChange()) {
    QLabel* why = dialogBody(passwordChangedElsewhereText());
    why->setObjectName(QStringLiteral("signedOutReason"));
    column->addWidget(why);
  }
  column->addWidget(dialogBody(QStringLiteral(
      "Sign in so your plans sync across your devices and you can share projects.")));
  QPushButton* signIn = filledButton(QStringLiteral("Sign in"));
  signIn->setObjectName(QStringLiteral("accountSignIn"));
  signIn->setIcon(glyphIcon(Glyph::person, signIn->palette().color(QPalette::ButtonText)));
  connect(signIn, &QPushButton::clicked, this, [this] {
    // Looked at again on the click, since the session may have gone after the card was built.
    if (session_) PageNavigator::of(this).push(signInScreenRoute(session_->auth()));
  });
  column->addWidget(signIn, 0, Qt::AlignLeft);
  return card;
}

QWidget* AccountSubpageBody::signedInColumn() {
  AuthService& auth = session_->auth();
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("signedInColumn"));
  QVBoxLayout* column = bareColumn(box, 12);
  const QString label = accountLabel(auth.currentUser());
  column->addWidget(new ProfileHeader(session_->profile(), label));

  auto* row = new QWidget;
  QHBoxLayout* rowLayout = bareRow(row, 12);
  QPushButton* signOutButton = filledButton(QStringLiteral("Sign out"));
  signOutButton->setObjectName(QStringLiteral("accountSignOut"));
  signOutButton->setIcon(glyphIcon(Glyph::arrowBack, signOutButton->palette().color(QPalette::ButtonText)));
  // The dropped task does not cancel the work: a QCoro task starts at once and its coroutine runs
  // on after the Task object is gone.
  connect(signOutButton, &QPushButton::clicked, this,
          [this] { [[maybe_unused]] auto r = signOut(); });
  rowLayout->addWidget(signOutButton);
  QLabel* muted = mutedLine(label);
  muted->setWordWrap(false);
  muted->setMinimumWidth(0);
  // With the Ignored policy and no wrapping, a long address takes the space left beside the button
  // and is cut there, instead of widening the page.
  muted->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  rowLayout->addWidget(muted, 1);
  column->addWidget(row);

  // Sharing and sync controls appear only for a verified address; an unverified one gets the row
  // that asks for the proof. The choice is made once per rebuild.
  if (auth.emailVerified()) {
    column->addWidget(new SharingPrivacySection(session_->profile()));
    column->addWidget(new SyncStatusBlock(*session_));
  } else {
    column->addWidget(new EmailVerificationRow(auth));
  }
  return box;
}

QCoro::Task<> AccountSubpageBody::signOut() {
  // Taken into locals because popping the page below can delete this widget while the coroutine
  // goes on; after the pop no member is read.
  const QPointer<CloudSession> session = session_;
  const QPointer<AppState> app = &AppScope::of(this);
  const QPointer<PageNavigator> navigator = PageNavigator::maybeOf(this);
  const std::optional<QString> answer = co_await askSignOut(this);
  // Either object can go while the coroutine is suspended, so the pointers the next step needs are
  // tested again after the awaits.
  if (!answer || !session || !app) co_return;
  const bool keep = *answer == QStringLiteral("keep");
  // The hub shows while the rest of the flow runs.
  if (navigator) navigator->popPage(navigator->pageHolding(this));
  // The returned bool is dropped on purpose: the counts read next tell more exactly what did not
  // get through.
  co_await syncedWithin(session->sync());
  if (!session || !app) co_return;
  // Whatever the sync reached: what is still unpushed is lost by Remove,
  // and Keep loses the unpushed edits of shared records it purges.
  const int unsynced = keep ? app->unsyncedSharedCount() : app->unsyncedCount();
  if (unsynced > 0) {
    // With nowhere to ask, unsynced changes end the sign-out here instead of being discarded
    // without a word.
    if (!navigator) co_return;
    ConfirmOptions options;
    const QString changes = unsynced == 1 ? QStringLiteral("change") : QStringLiteral("changes");
    if (keep) {
      options.message = QStringLiteral("%1 unsynced %2 to shared items haven't been backed up yet "
                                       "and will be lost if you sign out now. Sign out anyway?")
                            .arg(unsynced)
                            .arg(changes);
      options.confirmLabel = QStringLiteral("Sign out anyway");
    } else {
      options.message = QStringLiteral("%1 unsynced %2 haven't been backed up yet and will be lost "
                                       "if you remove your data now. Remove anyway?")
                            .arg(unsynced)
                            .arg(changes);
      options.confirmLabel = QStringLiteral("Remove anyway");
    }
    options.destructive = true;
    // An unverified account never syncs, and a refused cycle did reach the
    // server: only an offline engine failed to reach it.
    const QString title = session->sync().status() == FirestoreSyncStatus::Offline
                              ? QStringLiteral("Couldn't reach the server")
                              : QStringLiteral("Not backed up yet");
    QCoro::Task<bool> asking = confirmDialog(navigator, title, options);
    const bool confirmed = co_await asking;
    // A "no" leaves the user signed in with the local data in place. The steps that cannot be
    // taken back start below this line.
    if (!confirmed || !session || !app) co_return;
  }
  // Push is unregistered, and shared records purged, while the account is still signed in; both
  // come before the reset and the auth sign-out.
  co_await session->push().unregisterForSignOut();
  if (!session || !app) co_return;
  if (keep) co_await session->purgeSharedRecords();
  if (!session || !app) co_return;
  // Reset before the auth sign-out, so anything that reacts to the auth change finds the session
  // already reset.
  session->resetForSignOut();
  co_await session->auth().signOut();
  // The session has no further part in the flow, so only the app state is tested.
  if (!app) co_return;
  if (keep) {
    app->signOutLocalCleanup();
  } else {
    // Erasing comes last: if the sign-out above throws, the coroutine ends before this and the
    // device's copy is still there.
    co_await app->clearLocalDataForSignOut();
  }
}

// --- EmailVerificationRow

EmailVerificationRow::EmailVerificationRow(AuthService& auth, QWidget* parent)
    : QWidget(parent), auth_(auth), verified_(auth.emailVerified()) {
  setObjectName(QStringLiteral("emailVerificationRow"));
  QHBoxLayout* row = bareRow(this, 8);
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("verificationIcon"));
  row->addWidget(icon);
  text_ = new QLabel;
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  row->addWidget(text_, 1);
  resend_ = textButton(QString());
  connect(resend_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto r = resend(); });
  row->addWidget(resend_);
  check_ = new QPushButton;
  check_->setObjectName(QStringLiteral("verificationCheck"));
  check_->setFlat(true);
  check_->setToolTip(QStringLiteral("I clicked the link — check again"));
  connect(check_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto r = refresh(); });
  row->addWidget(check_);
  if (const ThemeScope* themes = ThemeScope::maybeOf(parent)) {
    const Theme& t = themes->theme();
    icon->setPixmap(glyphIcon(Glyph::mailOutlined, t.color(t.colors.tertiary), 20).pixmap(20, 20));
  }
  check_->setIcon(glyphIcon(Glyph::refresh, palette().color(QPalette::ButtonText)));
  redraw();
  // The link may have been opened since the auth state was last read, so an unverified row asks
  // the server once as soon as it is built.
  if (!verified_) {
    [[maybe_unused]] auto r = refresh();
  }
}

// The one place where the three flags reach the widgets; change a flag, then call this. The busy
// flag locks both buttons, the sent flag picks the wording.
void EmailVerificationRow::redraw() {
  setVisible(!verified_);
  text_->setText(sent_ ? QStringLiteral("Verification email sent — check your inbox.")
                       : QStringLiteral("Verify your email to activate sync and sharing."));
  resend_->setText(sent_ ? QStringLiteral("Send again") : QStringLiteral("Resend email"));
  resend_->setEnabled(!busy_);
  check_->setEnabled(!busy_);
}

// The row may be deleted by a rebuild during the request, hence the guard before any member is
// touched. A failed check changes nothing, so the row stays and the button can be pressed again.
QCoro::Task<> EmailVerificationRow::refresh() {
  const QPointer<EmailVerificationRow> self(this);
  try {
    const bool verified = co_await auth_.refreshEmailVerified();
    if (self && verified != verified_) {
      verified_ = verified;
      redraw();
    }
  } catch (const std::exception&) {
  }
}

QCoro::Task<> EmailVerificationRow::resend() {
  const QPointer<EmailVerificationRow> self(this);
  // Set and drawn before the first suspension, so a second click cannot start a second mail while
  // one is on its way.
  busy_ = true;
  redraw();
  try {
    co_await auth_.sendEmailVerification();
    // Set only after the send succeeded. On failure the earlier wording returns, and in both cases
    // the buttons are released below.
    if (self) sent_ = true;
  } catch (const std::exception&) {
  }
  if (!self) co_return;
  busy_ = false;
  redraw();
}

// --- SyncStatusBlock

namespace {

Glyph statusGlyph(FirestoreSyncStatus status) {
  // There is no default label, so a compiler can warn when a status is added; the return after the
  // switch covers values outside the enum.
  switch (status) {
    case FirestoreSyncStatus::Idle:
      return Glyph::cloudDone;
    case FirestoreSyncStatus::Syncing:
      return Glyph::sync;
    case FirestoreSyncStatus::Degraded:
      return Glyph::cloudSync;
    case FirestoreSyncStatus::Offline:
      return Glyph::cloudOff;
  }
  return Glyph::cloudOutlined;
}

}  // namespace

SyncStatusBlock::SyncStatusBlock(CloudSession& session, QWidget* parent)
    : QWidget(parent), session_(&session) {
  setObjectName(QStringLiteral("syncStatusBlock"));
  QVBoxLayout* column = bareColumn(this, 4);
  auto* row = new QWidget;
  QHBoxLayout* rowLayout = bareRow(row, 8);
  icon_ = new QLabel;
  icon_->setObjectName(QStringLiteral("syncStatusIcon"));
  rowLayout->addWidget(icon_);
  line_ = new QLabel;
  line_->setObjectName(QStringLiteral("syncStatusLine"));
  line_->setTextFormat(Qt::PlainText);
  rowLayout->addWidget(line_, 1);
  syncNow_ = filledButton(QStringLiteral("Sync now"));
  syncNow_->setObjectName(QStringLiteral("syncNow"));
  connect(syncNow_, &QPushButton::clicked, this, [this] {
    if (!session_) return;
    // The task is dropped; the block hears of the outcome through the service's changed signal.
    [[maybe_unused]] auto r = session_->sync().syncNow();
  });
  rowLayout->addWidget(syncNow_);
  column->addWidget(row);
  error_ = new QLabel;
  error_->setWordWrap(true);
  error_->setTextFormat(Qt::PlainText);
  error_->setFont(scaledFont(error_->font(), 12.0 / 14.0));
  column->addWidget(error_);
  connect(&session.sync(), &FirestoreSyncService::changed, this, &SyncStatusBlock::redraw);
  retintOnThemeChange(this, [this] { redraw(); });
  ageTicker_.setObjectName(QStringLiteral("syncAgeTicker"));
  // A value member with a parent is not deleted twice: members are destroyed before QObject
  // deletes its children, and the timer leaves the parent's list as it goes. The parent also lets
  // findChild reach it by name.
  ageTicker_.setParent(this);
  ageTicker_.setInterval(kAgeTickMs);
  // A tick rewrites the text alone, as only the age moves with time; the glyph, button and error
  // follow the changed signal.
  connect(&ageTicker_, &QTimer::timeout, this, [this] { line_->setText(statusLine()); });
  ageTicker_.start();
  redraw();
}

bool SyncStatusBlock::event(QEvent* event) {
  // Built before it had a theme above it: the glyph and colours come now.
  if (event->type() == QEvent::Polish) redraw();
  return QWidget::event(event);
}

QString SyncStatusBlock::statusLine() const {
  if (!session_) return {};
  const FirestoreSyncService& sync = session_->sync();
  const DateTime now = Clock::now();
  switch (sync.status()) {
    case FirestoreSyncStatus::Idle:
      return sync.lastSyncedAt() ? QStringLiteral("Last synced ") + agoText(*sync.lastSyncedAt(), now)
                                 : QStringLiteral("Idle");
    case FirestoreSyncStatus::Syncing:
      return QStringLiteral("Syncing…");
    case FirestoreSyncStatus::Degraded:
      // Without a recorded sync time, now stands in for it and the line begins "Synced 0s ago".
      return QStringLiteral("Synced ") + agoText(sync.lastSyncedAt().value_or(now), now) +
             QStringLiteral(" — some shared content unavailable");
    case FirestoreSyncStatus::Offline:
      return QStringLiteral("Offline — will retry");
  }
  return {};
}

void SyncStatusBlock::redraw() {
  if (!session_) return;
  const FirestoreSyncService& sync = session_->sync();
  line_->setText(statusLine());
  syncNow_->setEnabled(sync.status() != FirestoreSyncStatus::Syncing);
  // An error left over from an earlier cycle stays hidden while the engine is idle or syncing.
  const bool showError = sync.lastError() && (sync.status() == FirestoreSyncStatus::Offline ||
                                              sync.status() == FirestoreSyncStatus::Degraded);
  error_->setVisible(showError);
  if (showError) error_->setText(*sync.lastError());
  // The texts above are set even without a theme in reach; the colours and the glyph wait for a
  // later redraw that finds one.
  if (const ThemeScope* themes = ThemeScope::maybeOf(this)) {
    const Theme& t = themes->theme();
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(t.color(t.colors.error).name()));
    icon_->setPixmap(glyphIcon(statusGlyph(sync.status()), t.color(t.colors.onSurfaceVariant),
                               tokens::kIconLg)
                         .pixmap(tokens::kIconLg, tokens::kIconLg));
  }
}

}  // namespace lumenfold
