/*
 * Puts shares on screen and starts the actions on them: sharing a canvas, answering an invitation,
 * and showing a share's members and owner. The widgets read their state from SharesService and
 * refresh on its changed signal, while a click starts a coroutine that does the slow work. These
 * coroutines are started without being awaited, so widget and service may be destroyed while one
 * is suspended. That is why both are held in QPointers and tested again after a wait. The helpers
 * for avatars and owner labels are shared with the task invitation views.
 */
#include "widgets/sharing/share_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "state/shares/shares_service.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/manage_share_dialog.h"
#include "widgets/sharing/member_avatar.h"

namespace lumenfold {
namespace {

constexpr int kPillPadX = 10;
constexpr int kPillNameWidth = 140;
constexpr int kRowAvatar = 10;
constexpr int kRowAvatars = 4;
constexpr int kPanelWidth = 380;
constexpr int kPanelIcon = 48;
constexpr int kOwnerAvatar = 12;

// Drops the message silently when no messenger is found for the context.
void snack(QWidget* context, const QString& text) {
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context)) messenger->showSnackBar(text);
}

// The label has no parent yet; the layout it is added to gives it one.
QLabel* iconLabel(Glyph glyph, const QColor& color, int size) {
  auto* label = new QLabel;
  label->setPixmap(glyphIcon(glyph, color, size).pixmap(size, size));
  label->setFixedSize(size, size);
  return label;
}

}  // namespace

// Runs in up to three waits: the question, the creation of the share, then the manage dialog. A
// canvas that already has a shareId skips the first two. The shared_ptr parameter lives in the
// coroutine, so the canvas stays alive throughout, even if the widget that was clicked goes away.
QCoro::Task<> showShareDialog(QWidget* context, std::shared_ptr<Canvas> canvas) {
  CloudSessionScope* session = context ? CloudSessionScope::maybeOf(context) : nullptr;
  if (!session || !session->accountReady() || !canvas) co_return;
  // The caller does not wait for this coroutine, so the widget and the service can both be
  // destroyed during any co_await below. The QPointers turn null when that happens.
  const QPointer<QWidget> view(context);
  const QPointer<SharesService> shares(&session->shares());
  if (!canvas->shareId) {
    QCoro::Task<bool> asking = confirmDialog(
        context, QStringLiteral("Share “") + canvas->name + QStringLiteral("”?"),
        {.message = QStringLiteral(
             "Moves this project (its goals, sub-canvases and their tasks too) into a shared "
             "space you own. People you invite can accept or decline it; once they accept, you "
             "edit it together. Repeating, batched and habit tasks stay personal."),
         .confirmLabel = QStringLiteral("Share")});
    const bool confirmed = co_await asking;
    // Saying no ends here with nothing changed. The service is tested again because it may have
    // gone while the question was open.
    if (!confirmed || !shares) co_return;
    QCoro::Task<SharesService::SharePtr> creating = shares->shareCanvas(canvas);
    const SharesService::SharePtr made = co_await creating;
    // A null result means no share was made. The service's own error text is preferred, and the
    // fixed sentence covers a missing or empty one. With the view off screen nobody could read the
    // message, so it is dropped.
    if (!made) {
      if (stillOnScreen(view) && shares) {
        snack(view, shares->error().value_or(QString()).isEmpty()
                        ? QStringLiteral("Couldn't create the share.")
                        : *shares->error());
      }
      co_return;
    }
  }
  // Reached both by a canvas that was shared before and by one shared just now. The id is read
  // from the canvas again, not from the new share, so the manage dialog opens only once the canvas
  // itself carries it.
  if (!stillOnScreen(view) || !canvas->shareId) co_return;
  QCoro::Task<> managing = showManageShareDialog(view, *canvas->shareId);
  co_await managing;
}

// The parameters are taken apart at once: the references become QPointers, while shareId and
// onAnswered are held by value, so they outlive the widget that passed them.
QCoro::Task<> answerShareInvite(QWidget* context, SharesService& sharesArgument, QString shareId,
                                bool accept, std::function<void(bool)> onAnswered) {
  const QPointer<QWidget> view(context);
  const QPointer<SharesService> shares(&sharesArgument);
  QCoro::Task<bool> answering =
      accept ? shares->acceptInvite(shareId) : shares->declineInvite(shareId);
  const bool answered = co_await answering;
  if (answered) {
    // Runs before any test of the view, so the caller hears of a success even when the widget that
    // asked has already been destroyed, for example by a rebuild that the answer itself caused.
    // The callback must therefore not rely on that widget.
    if (onAnswered) onAnswered(accept);
    co_return;
  }
  if (!stillOnScreen(view)) co_return;
  // The service may have gone during the wait; the fixed sentence is then used.
  const QString error = shares ? shares->error().value_or(QString()) : QString();
  snack(view, error.isEmpty() ? QStringLiteral("Couldn't answer the invitation.") : error);
}

// With six uids and shown at 4, this adds four avatars and "+2"; with exactly four it adds no
// label. It only appends, so a caller that refreshes must clear the row first.
void addAvatarRun(QHBoxLayout* row, SharesService& shares, const QStringList& uids, int shown,
                  int radius) {
  for (int i = 0; i < uids.size() && i < shown; ++i) row->addWidget(new MemberAvatar(shares, uids[i], radius));
  if (uids.size() > shown) {
    auto* more = new QLabel(QStringLiteral("+") + QString::number(uids.size() - shown));
    // SharedCanvasPill::moreText finds the label by this name, so the two strings must stay the
    // same.
    more->setObjectName(QStringLiteral("moreMembers"));
    row->addWidget(more);
  }
}

QLabel* sharingHeading(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

// Returns at once with the placeholder in place; the name is filled in later by a coroutine that
// nobody awaits.
void showOwnerLabel(QLabel* label, SharesService& shares, const QString& ownerUid,
                    const QString& prefix) {
  label->setText(prefix + QStringLiteral("…"));
  // The lambda captures nothing on purpose of lifetime: it is a temporary that dies at the end of
  // this statement, and captures would die with it. Parameters are copied into the coroutine's
  // frame and survive the wait.
  [](QPointer<QLabel> label, QPointer<SharesService> shares, QString uid, QString prefix) -> QCoro::Task<> {
    if (!shares) co_return;
    QCoro::Task<MemberProfile> asking = shares->profileOf(uid);
    const MemberProfile profile = co_await asking;
    // The label may have been deleted while the profile was being fetched, as happens when a list
    // is rebuilt.
    if (label) label->setText(prefix + profile.label());
  }(label, &shares, ownerUid, prefix);
}

// --- ShareMemberAvatars

ShareMemberAvatars::ShareMemberAvatars(SharesService& shares, QString shareId, QWidget* parent)
    : QWidget(parent), shares_(&shares), shareId_(std::move(shareId)) {
  setObjectName(QStringLiteral("shareMemberAvatars"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Connected before the first rebuild; the layout must also be in place by then, because rebuild
  // fetches it through layout().
  connect(&shares, &SharesService::changed, this, &ShareMemberAvatars::rebuild);
  rebuild();
}

// The service's signal does not say what changed, so the uids are compared with those last shown
// and the avatars are kept when nothing differs. An unlisted share counts as an empty list and
// leaves the row empty.
void ShareMemberAvatars::rebuild() {
  if (!shares_) return;
  const SharesService::SharePtr share = shares_->shareById(shareId_);
  const QStringList uids = share ? share->memberUids() : QStringList();
  // Without built_, a first run with no uids would look like "nothing changed", since shown_ also
  // starts empty.
  if (built_ && uids == shown_) return;
  built_ = true;
  shown_ = uids;
  auto* row = static_cast<QHBoxLayout*>(layout());
  clearLayout(row);
  if (share) addAvatarRun(row, *shares_, uids, kRowAvatars, kRowAvatar);
}

// --- SharedCanvasPill

SharedCanvasPill::SharedCanvasPill(SharesService& shares, std::shared_ptr<Canvas> canvas,
                                   QWidget* parent)
    : QWidget(parent), shares_(&shares), canvas_(canvas), shareId_(canvas->shareId.value_or(QString())) {
  setObjectName(QStringLiteral("sharedCanvasPill"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(kPillPadX, tokens::kSpaceSm, kPillPadX, tokens::kSpaceSm);
  row_->setSpacing(6);
  connect(&shares, &SharesService::changed, this, &SharedCanvasPill::rebuild);
  rebuild();
}

// Falls back to "Shared" while the share is not listed or the service is gone.
QString SharedCanvasPill::nameText() const {
  const SharesService::SharePtr share = shares_ ? shares_->shareById(shareId_) : nullptr;
  return share ? share->name : QStringLiteral("Shared");
}

// A missing service counts as view only, so editing is never suggested without a share to ask
// about.
bool SharedCanvasPill::viewOnly() const { return !shares_ || !shares_->canEdit(shareId_); }

// Counts the avatar widgets themselves, so it is at most kRowAvatars however many members there
// are.
int SharedCanvasPill::avatarCount() const { return int(findChildren<MemberAvatar*>().size()); }

QString SharedCanvasPill::moreText() const {
  const auto* more = findChild<QLabel*>(QStringLiteral("moreMembers"));
  return more ? more->text() : QString();
}

// Rebuilds on every signal without comparing, because the name and the right to edit can change
// while the members stay the same.
void SharedCanvasPill::rebuild() {
  if (!shares_) return;
  clearLayout(row_);
  const Theme& t = sharingTheme(this);
  const QColor ink = t.color(t.colors.onSurface);
  row_->addWidget(iconLabel(Glyph::peopleOutlined, ink, tokens::kIconSm));
  auto* name = new QLabel;
  name->setObjectName(QStringLiteral("pillName"));
  // The text is shortened with an ellipsis at the same width that caps the label; the cap alone
  // would cut it off mid-letter.
  name->setText(name->fontMetrics().elidedText(nameText(), Qt::ElideRight, kPillNameWidth));
  name->setMaximumWidth(kPillNameWidth);
  row_->addWidget(name);
  if (const SharesService::SharePtr share = shares_->shareById(shareId_))
    addAvatarRun(row_, *shares_, share->memberUids(), kRowAvatars, kRowAvatar);
  if (viewOnly()) {
    QLabel* muted = mutedLine(QStringLiteral("View only"));
    muted->setObjectName(QStringLiteral("pillViewOnly"));
    muted->setWordWrap(false);
    row_->addWidget(muted);
  }
  showAdded(row_);
  // Name, avatars and the "View only" text all change the width needed, so the pill resizes itself
  // to its new content.
  adjustSize();
}

void SharedCanvasPill::paintEvent(QPaintEvent*) {
  const Theme& t = sharingTheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(t.colors.surfaceContainerHigh));
  p.drawRoundedRect(QRectF(rect()), tokens::kRadiusPill, tokens::kRadiusPill);
}

void SharedCanvasPill::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the pill cancels the click, as with a button.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // Does nothing once the canvas is gone. Otherwise the locked pointer is handed to the coroutine,
  // which runs on after run is destroyed here.
  if (std::shared_ptr<Canvas> canvas = canvas_.lock()) [[maybe_unused]] auto run = showShareDialog(this, canvas);
}

// --- InvitationPanel

InvitationPanel::InvitationPanel(ShareHead share, SharesService& shares,
                                 std::function<void(bool)> onAnswered, QWidget* parent)
    : QWidget(parent), share_(std::move(share)), shares_(&shares), onAnswered_(std::move(onAnswered)) {
  setObjectName(QStringLiteral("invitationPanel"));
  const Theme& t = sharingTheme(parent);
  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* box = new QWidget;
  box->setMaximumWidth(kPanelWidth);
  auto* column = new QVBoxLayout(box);
  column->setSpacing(12);
  column->addWidget(iconLabel(Glyph::peopleOutlined, t.color(t.colors.primary), kPanelIcon), 0,
                    Qt::AlignHCenter);
  // Read from share_, since the parameter was moved from in the initializer list.
  auto* title = new QLabel(share_.name);
  title->setObjectName(QStringLiteral("invitationName"));
  title->setFont(t.font(t.text.headlineSmall));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  column->addWidget(title);
  auto* owner = new QHBoxLayout;
  owner->setSpacing(8);
  owner->addStretch(1);
  owner->addWidget(new MemberAvatar(shares, share_.ownerUid, kOwnerAvatar));
  auto* by = new QLabel;
  by->setObjectName(QStringLiteral("invitationOwner"));
  showOwnerLabel(by, shares, share_.ownerUid, QStringLiteral("Shared by "));
  owner->addWidget(by);
  owner->addStretch(1);
  column->addLayout(owner);
  QLabel* explain = mutedLine(QStringLiteral(
      "Accept to start seeing and editing this project together, or decline and it never syncs to "
      "you."));
  explain->setAlignment(Qt::AlignCenter);
  column->addWidget(explain);
  accept_ = filledButton(QStringLiteral("Accept"));
  accept_->setObjectName(QStringLiteral("acceptInvite"));
  accept_->setIcon(glyphIcon(Glyph::check, t.color(t.colors.onPrimary), tokens::kIconMd));
  decline_ = textButton(QStringLiteral("Decline"));
  decline_->setObjectName(QStringLiteral("declineInvite"));
  decline_->setIcon(glyphIcon(Glyph::close, t.color(t.colors.primary), tokens::kIconMd));
  // Both buttons go through this. The id and the callback are passed by value, so the answer can
  // finish after the panel has been replaced.
  const auto answer = [this](bool accept) {
    if (!shares_) return;
    [[maybe_unused]] auto run = answerShareInvite(this, *shares_, share_.id, accept, onAnswered_);
  };
  connect(accept_, &QPushButton::clicked, this, [answer] { answer(true); });
  connect(decline_, &QPushButton::clicked, this, [answer] { answer(false); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(accept_);
  buttons->addWidget(decline_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  outer->addWidget(box, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  connect(&shares, &SharesService::changed, this, &InvitationPanel::syncBusy);
  syncBusy();
}

// Locks both buttons while the service works, so that a second click cannot send another answer
// meanwhile. It needs both buttons to exist, hence its first call at the end of the constructor.
void InvitationPanel::syncBusy() {
  const bool busy = !shares_ || shares_->busy();
  accept_->setEnabled(!busy);
  decline_->setEnabled(!busy);
}

}  // namespace lumenfold
