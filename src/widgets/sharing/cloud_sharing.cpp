/*
 * Adapts a SharesService to the interfaces through which widgets share tasks, events and chapters
 * and answer invitations. The three adapter classes hold the service in a QPointer, so a destroyed
 * service reads as null and calls then give an answer such as false or an empty list. Sharing
 * calls await the service and pass the outcome through resultOf, which adds the service's error.
 * The event preview dialog collects an answer and sends it after closing. installCloudSharing
 * creates the adapters and connects the editors' part to the account state.
 */
#include "widgets/sharing/cloud_sharing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "state/shares/shares_service.h"
#include "state/sync/auth_service.h"
#include "util/format.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/manage_share_dialog.h"
#include "widgets/sharing/member_avatar.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {
namespace {

constexpr int kPreviewWidth = 360;
constexpr int kOwnerAvatar = 12;
constexpr int kDefaultInviteMinutes = 60;

// Reads one string out of the share's preview. A missing preview, a preview that is not an object,
// an absent key and a value of another type all come back as an empty string, so callers need to
// test nothing but isEmpty().
QString previewText(const ShareHead& share, const char* key) {
  if (!share.preview || !share.preview->is_object()) return {};
  const auto it = share.preview->find(key);
  if (it == share.preview->end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// The text label gets the stretch, so it takes the width the icon leaves. The row is made without
// a parent and belongs to whichever layout the caller adds it to.
QWidget* iconLine(Glyph glyph, const QString& text, const QColor& ink) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* icon = new QLabel;
  icon->setPixmap(glyphIcon(glyph, ink, tokens::kIconSm).pixmap(tokens::kIconSm, tokens::kIconSm));
  line->addWidget(icon);
  QLabel* label = dialogBody(text);
  line->addWidget(label, 1);
  return row;
}

}  // namespace

std::optional<EventInviteSlot> eventInviteSlot(const ShareHead& share) {
  const QString start = previewText(share, "start");
  if (start.isEmpty()) return std::nullopt;
  const std::optional<DateTime> at = DateTime::parseIso8601(start);
  if (!at) return std::nullopt;
  // The start is converted to local time here, so the preview dialog can format it as it stands.
  EventInviteSlot slot{at->toLocal(), kDefaultInviteMinutes};
  if (share.preview && share.preview->is_object()) {
    const auto it = share.preview->find("durationMinutes");
    // Only a whole number replaces the default: 90 gives a slot of 90 minutes, while 90.5 or the
    // string "90" leaves it at 60.
    if (it != share.preview->end() && it->is_number_integer()) slot.minutes = it->get<int>();
  }
  return slot;
}

// The share is taken by value because the coroutine is suspended while the dialog is open, and a
// reference could dangle by then.
QCoro::Task<> showSharedEventPreview(QWidget* context, ShareHead share, SharesService& sharesArgument) {
  if (!context) co_return;
  const QPointer<QWidget> view(context);
  // The service can be destroyed while the dialog is open. sharesArgument is therefore used while
  // building the dialog, and this guarded pointer after the wait.
  const QPointer<SharesService> shares(&sharesArgument);
  const Theme& t = sharingTheme(context);
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("sharedEventPreview"));
  QVBoxLayout* column = dialogColumn(dialog.get(), QString());
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  auto* people = new QLabel;
  people->setPixmap(glyphIcon(Glyph::peopleOutlined, muted, 22).pixmap(22, 22));
  title->addWidget(people);
  QLabel* name = dialogTitle(share.name);
  name->setObjectName(QStringLiteral("previewTitle"));
  title->addWidget(name, 1);
  column->addLayout(title);
  fitContentWidth(dialog.get(), column, kPreviewWidth);

  auto* owner = new QHBoxLayout;
  owner->setSpacing(8);
  owner->addWidget(new MemberAvatar(sharesArgument, share.ownerUid, kOwnerAvatar));
  auto* by = new QLabel;
  by->setObjectName(QStringLiteral("previewOwner"));
  showOwnerLabel(by, sharesArgument, share.ownerUid, QStringLiteral("Invited by "));
  owner->addWidget(by, 1);
  column->addLayout(owner);
  const QColor ink = t.color(t.colors.onSurface);
  // The time, place and notes rows appear when the preview holds their data; an invitation without
  // a readable start simply has no time row. A slot starting at 09:00 with 60 minutes is shown as
  // ending at 10:00.
  if (const std::optional<EventInviteSlot> slot = eventInviteSlot(share)) {
    QWidget* when = iconLine(Glyph::schedule,
                             fmtFullDate(slot->start) + QStringLiteral(" · ") +
                                 fmtTimeRange(slot->start, slot->start + std::chrono::minutes(slot->minutes)),
                             ink);
    when->setObjectName(QStringLiteral("previewWhen"));
    column->addWidget(when);
  }
  if (const QString location = previewText(share, "location"); !location.isEmpty()) {
    QWidget* where = iconLine(Glyph::place, location, ink);
    where->setObjectName(QStringLiteral("previewWhere"));
    column->addWidget(where);
  }
  if (const QString notes = previewText(share, "notes"); !notes.isEmpty()) {
    QLabel* text = dialogBody(notes);
    text->setObjectName(QStringLiteral("previewNotes"));
    column->addWidget(text);
  }
  column->addWidget(mutedLine(QStringLiteral(
      "Accept and this event lands on your schedule — you see any changes live (if the organizer "
      "moves it, it moves for you too). Only the organizer edits it unless they make you an editor. "
      "Decline and it never syncs to you.")));
  QPushButton* decline = textButton(QStringLiteral("Decline"));
  decline->setObjectName(QStringLiteral("declineInvite"));
  decline->setIcon(glyphIcon(Glyph::close, t.color(t.colors.primary), tokens::kIconMd));
  QPushButton* accept = filledButton(QStringLiteral("Accept"));
  accept->setObjectName(QStringLiteral("acceptInvite"));
  accept->setIcon(glyphIcon(Glyph::check, t.color(t.colors.onPrimary), tokens::kIconMd));
  // Stays empty when the dialog closes without either button, and the coroutine then ends without
  // sending anything. Dismissing the dialog is thus neither accepting nor declining.
  std::optional<bool> answer;
  // Both buttons close the dialog through accept(), so its result code cannot tell them apart;
  // answer does. Capturing it by reference works because the coroutine's frame, where it lives,
  // stays alive while the dialog runs.
  QObject::connect(decline, &QPushButton::clicked, dialog.get(), [&answer, d = dialog.get()] {
    answer = false;
    d->accept();
  });
  QObject::connect(accept, &QPushButton::clicked, dialog.get(), [&answer, d = dialog.get()] {
    answer = true;
    d->accept();
  });
  column->addLayout(dialogButtonRow({decline, accept}));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
  // QCoro tasks start at once and carry on after their Task object is destroyed, so dropping the
  // one below does not cancel the answer. The widget goes along as a guarded pointer, since it may
  // have disappeared meanwhile.
  if (!answer || !shares) co_return;
  // The dialog has closed; the answer goes on without it.
  [[maybe_unused]] auto answering = answerShareInvite(view, *shares, share.id, *answer);
}

// --- CloudSharing

CloudSharing::CloudSharing(SharesService& shares, std::function<std::optional<QString>()> uid,
                           Lookup lookup, QObject* parent)
    : QObject(parent), shares_(&shares), uid_(std::move(uid)), lookup_(std::move(lookup)) {}

SharesService& CloudSharing::service() const { return *shares_; }

std::optional<QString> CloudSharing::shareErrorText() const {
  return shares_ ? shares_->error() : std::nullopt;
}

// The caller gets a copy, which does not follow later changes of the share. An empty result means
// an unknown id or a destroyed service.
std::optional<ShareHead> CloudSharing::shareById(const QString& shareId) const {
  const SharesService::SharePtr share = shares_ ? shares_->shareById(shareId) : nullptr;
  if (!share) return std::nullopt;
  return *share;
}

// False stands for a refused deletion as well as for a destroyed service. shareErrorText can tell
// more in the first case and is empty in the second.
QCoro::Task<bool> CloudSharing::deleteShare(QString shareId) {
  if (!shares_) co_return false;
  QCoro::Task<bool> running = shares_->deleteShare(std::move(shareId));
  co_return co_await running;
}

QCoro::Task<bool> CloudSharing::leaveShare(QString shareId) {
  if (!shares_) co_return false;
  QCoro::Task<bool> running = shares_->leaveShare(std::move(shareId));
  co_return co_await running;
}

QCoro::Task<> CloudSharing::showManageShareDialog(QWidget* context, QString shareId) {
  // The namespace is needed: unqualified, the name would find this very method and call it without
  // end.
  QCoro::Task<> running = lumenfold::showManageShareDialog(context, std::move(shareId));
  co_await running;
}

// Without a service the caller still gets a widget, an empty one, so it can put the result in a
// layout without a null check.
QWidget* CloudSharing::createMemberAvatars(const QString& shareId, QWidget* parent) {
  if (!shares_) return new QWidget(parent);
  return new ShareMemberAvatars(*shares_, shareId, parent);
}

// Sorts a failure by the wording of the service's error: text that begins with "No account" gives
// unknownAccount, while other text or no error at all gives failed. Rewording that message in the
// service would change the status reported here. The error is read at call time, so call this
// directly after the awaited operation, before another one can replace it.
SharingResult CloudSharing::resultOf(bool ok, QString shareId) const {
  if (ok) return SharingResult{SharingStatus::ok, std::move(shareId), std::nullopt};
  const std::optional<QString> error = shareErrorText();
  const bool unknown = error && error->startsWith(QStringLiteral("No account"));
  return SharingResult{unknown ? SharingStatus::unknownAccount : SharingStatus::failed, {}, error};
}

QCoro::Task<SharingResult> CloudSharing::lookUpAccount(QString email) {
  // Trimmed and lower-cased, so stray spaces and capitals do not make an address look different.
  // Blank input ends in a default result without a request.
  const QString address = email.trimmed().toLower();
  if (!lookup_ || address.isEmpty()) co_return SharingResult{};
  try {
    QCoro::Task<std::optional<QString>> asking = lookup_(address);
    // The id serves as proof that the account exists and is not passed on in the result. An empty
    // answer means that there is no such account, whereas an exception, from the call or from the
    // wait, means that the question could not be answered; the two get different statuses.
    const std::optional<QString> uid = co_await asking;
    if (!uid) {
      co_return SharingResult{SharingStatus::unknownAccount, {},
                              QStringLiteral("No account uses that email address.")};
    }
    co_return SharingResult{SharingStatus::ok, {}, std::nullopt};
  } catch (const std::exception&) {
    co_return SharingResult{SharingStatus::failed, {},
                            QStringLiteral("Couldn't look up that email — check your connection.")};
  }
}

// A null share from the service means failure. On success the result carries the id of the new
// share, which the caller can pass on to addMemberByEmail.
QCoro::Task<SharingResult> CloudSharing::shareTask(std::shared_ptr<Task> task) {
  if (!shares_) co_return SharingResult{};
  QCoro::Task<SharesService::SharePtr> running = shares_->shareTask(std::move(task));
  const SharesService::SharePtr made = co_await running;
  co_return resultOf(made != nullptr, made ? made->id : QString());
}

QCoro::Task<SharingResult> CloudSharing::addMemberByEmail(QString shareId, QString email) {
  if (!shares_) co_return SharingResult{};
  QCoro::Task<bool> running = shares_->addMemberByEmail(std::move(shareId), std::move(email));
  const bool added = co_await running;
  // The share id is left out of the result, as the caller supplied it.
  co_return resultOf(added);
}

QCoro::Task<SharingResult> CloudSharing::shareEvent(std::shared_ptr<Event> event) {
  if (!shares_) co_return SharingResult{};
  QCoro::Task<SharesService::SharePtr> running = shares_->shareEvent(std::move(event));
  const SharesService::SharePtr made = co_await running;
  co_return resultOf(made != nullptr, made ? made->id : QString());
}

QCoro::Task<SharingResult> CloudSharing::shareChapter(std::shared_ptr<Chapter> chapter) {
  if (!shares_) co_return SharingResult{};
  QCoro::Task<SharesService::SharePtr> running = shares_->shareChapter(std::move(chapter));
  const SharesService::SharePtr made = co_await running;
  co_return resultOf(made != nullptr, made ? made->id : QString());
}

// --- CloudEventInvites

CloudEventInvites::CloudEventInvites(SharesService& shares, QObject* parent)
    : EventInvites(parent), shares_(&shares) {
  // Signal to signal: whatever listens to this adapter hears of changes in the service without
  // knowing the service.
  connect(&shares, &SharesService::changed, this, &EventInvites::changed);
}

namespace {
QList<EventInvite> eventInvitesOf(const std::vector<SharesService::SharePtr>& shares) {
  QList<EventInvite> out;
  // An invitation whose start cannot be read stays in the list, with an empty slot.
  for (const SharesService::SharePtr& s : shares) out.append(EventInvite{s->id, s->name, eventInviteSlot(*s)});
  return out;
}
}  // namespace

QList<EventInvite> CloudEventInvites::pendingEventInvites() const {
  return shares_ ? eventInvitesOf(shares_->pendingEventInvites()) : QList<EventInvite>();
}

QList<EventInvite> CloudEventInvites::materializingEventInvites() const {
  return shares_ ? eventInvitesOf(shares_->materializingEventInvites()) : QList<EventInvite>();
}

// A destroyed service counts as busy, not idle, since an answer given now could not be carried
// out.
bool CloudEventInvites::busy() const { return !shares_ || shares_->busy(); }

std::optional<QString> CloudEventInvites::errorText() const {
  return shares_ ? shares_->error() : std::nullopt;
}

QCoro::Task<bool> CloudEventInvites::answerShareInvite(QString shareId, bool accept) {
  if (!shares_) co_return false;
  QCoro::Task<bool> running = accept ? shares_->acceptInvite(shareId) : shares_->declineInvite(shareId);
  co_return co_await running;
}

QCoro::Task<> CloudEventInvites::showSharedEventPreview(QWidget* context, QString shareId) {
  const SharesService::SharePtr share = shares_ ? shares_->shareById(shareId) : nullptr;
  if (!share) co_return;
  // The head is copied into the dialog's coroutine, so a change of the share does not alter a
  // preview that is already open. The namespace is needed because the method hides the free
  // function of the same name.
  QCoro::Task<> running = lumenfold::showSharedEventPreview(context, *share, *shares_);
  co_await running;
}

// --- CloudChapterInvites

CloudChapterInvites::CloudChapterInvites(SharesService& shares, QObject* parent)
    : ChapterInvites(parent), shares_(&shares) {
  connect(&shares, &SharesService::changed, this, &ChapterInvites::changed);
}

QList<ChapterInvite> CloudChapterInvites::pendingChapterInvites() const {
  QList<ChapterInvite> out;
  if (!shares_) return out;
  for (const SharesService::SharePtr& s : shares_->pendingChapterInvites()) out.append(ChapterInvite{s->id, s->name});
  return out;
}

QCoro::Task<bool> CloudChapterInvites::acceptInvite(QString shareId) {
  if (!shares_) co_return false;
  QCoro::Task<bool> running = shares_->acceptInvite(std::move(shareId));
  co_return co_await running;
}

QCoro::Task<bool> CloudChapterInvites::declineInvite(QString shareId) {
  if (!shares_) co_return false;
  QCoro::Task<bool> running = shares_->declineInvite(std::move(shareId));
  co_return co_await running;
}

void installCloudSharing(QWidget* host, QObject* owner, SharesService& shares, AuthService& auth,
                         CloudSharing::Lookup lookup) {
  // The account id is asked for at each call and not stored, so a change of account takes effect
  // at once. The lambda keeps a plain pointer, so auth has to outlive this object.
  auto* sharing = new CloudSharing(
      shares, [a = &auth] { return a->uid(); }, std::move(lookup), owner);
  // The same object goes in four times because it implements four interfaces: the session and the
  // sharing of tasks, events and chapters.
  auto* services = new CloudServicesScope(sharing, sharing, sharing, sharing, owner);
  auto* events = new CloudEventInvites(shares, owner);
  auto* chapters = new CloudChapterInvites(shares, owner);
  Scope<EventInvites>::provide(host, events);
  Scope<ChapterInvites>::provide(host, chapters);
  const QPointer<QWidget> root(host);
  // The connection below stores a copy of this lambda, and follow() runs another. The flag sits
  // behind a shared_ptr so that both copies see what has been published; a separate flag in each
  // would let the scope be provided twice. The host is guarded because it may go before owner
  // does.
  auto follow = [root, services, a = &auth, published = std::make_shared<bool>(false)] {
    if (!root) return;
    const bool ready = a->accountReady();
    // Account changes that leave readiness as it was end here, so providing and withdrawing
    // strictly alternate.
    if (ready == *published) return;
    *published = ready;
    if (ready) {
      Scope<CloudServicesScope>::provide(root, services);
    } else {
      scope::withdraw(root, services);
    }
  };
  // With services as the context object, the connection ends when services is destroyed.
  QObject::connect(&auth, &AuthService::authChanges, services, follow);
  // Covers an account that is ready already, for which no change signal may follow.
  follow();
}

}  // namespace lumenfold
