/*
 * Shows task invitations and marks shared tasks. A list watches the session's SharesService and
 * makes one card per pending invitation; a card answers directly through its buttons or opens a
 * preview that asks the same question with more detail. Both ways end in answerShareInvite, and
 * the resulting change comes back through the service's changed signal, not through a return
 * value. The badge follows the same signal but also depends on the task it is given. The service
 * is held weakly, so each use tests it first.
 */
#include "widgets/sharing/shared_task_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/task.h"
#include "state/shares/shares_service.h"
#include "util/format.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/member_avatar.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {
namespace {

constexpr int kPreviewWidth = 360;
constexpr int kCardButton = 26;
constexpr int kBadgeAvatar = 8;
constexpr int kBadgeShown = 3;

// Gives an empty object when the preview is absent or is some other JSON type, so that the lookups
// by key simply find nothing.
Json previewOf(const ShareHead& share) {
  return share.preview && share.preview->is_object() ? *share.preview : Json::object();
}

}  // namespace

// The share is taken by value because the card that opened the preview may be rebuilt while the
// dialog is open. The dialog only records the choice; the answer is sent after it has closed.
QCoro::Task<> showSharedTaskPreview(QWidget* context, ShareHead share, SharesService& sharesArgument) {
  if (!context) co_return;
  const QPointer<QWidget> view(context);
  const QPointer<SharesService> shares(&sharesArgument);
  const Json preview = previewOf(share);
  // The preview's fields are optional and their types are not assumed: a missing key or a value
  // that is not a string reads as empty text.
  const auto text = [&preview](const char* key) {
    const auto it = preview.find(key);
    return it != preview.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  const QString description = text("description");
  // Set only for a whole number: 30 becomes "Estimated: 30m" below, while 30.5 or the string "30"
  // leaves the estimate out.
  std::optional<int> minutes;
  if (const auto it = preview.find("estimatedMinutes"); it != preview.end() && it->is_number_integer())
    minutes = it->get<int>();
  const std::optional<DateTime> due = DateTime::parseIso8601(text("dueDate"));

  const Theme& t = sharingTheme(context);
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("sharedTaskPreview"));
  QVBoxLayout* column = dialogColumn(dialog.get(), QString());
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  auto* icon = new QLabel;
  icon->setPixmap(glyphIcon(Glyph::groupOutlined, t.color(t.colors.onSurfaceVariant), 22).pixmap(22, 22));
  title->addWidget(icon);
  QLabel* name = dialogTitle(share.name);
  name->setObjectName(QStringLiteral("previewTitle"));
  title->addWidget(name, 1);
  column->addLayout(title);
  // Called before the rest of the content is added to the column.
  fitContentWidth(dialog.get(), column, kPreviewWidth);
  auto* owner = new QHBoxLayout;
  owner->setSpacing(8);
  owner->addWidget(new MemberAvatar(sharesArgument, share.ownerUid, 12));
  auto* by = new QLabel;
  by->setObjectName(QStringLiteral("previewOwner"));
  showOwnerLabel(by, sharesArgument, share.ownerUid, QStringLiteral("Shared by "));
  owner->addWidget(by, 1);
  column->addLayout(owner);
  if (!description.isEmpty()) {
    QLabel* body = dialogBody(description);
    body->setObjectName(QStringLiteral("previewDescription"));
    column->addWidget(body);
  }
  QStringList details;
  if (minutes) details << QStringLiteral("Estimated: ") + QString::number(*minutes) + QStringLiteral("m");
  if (due) details << QStringLiteral("Due ") + fmtDate(*due);
  // The line is left out when neither detail is known. With both, it reads like "Estimated: 30m ·
  // Due " and the date.
  if (!details.isEmpty()) {
    QLabel* line = mutedLine(details.join(QStringLiteral(" · ")));
    line->setObjectName(QStringLiteral("previewDetails"));
    column->addWidget(line);
  }
  column->addWidget(mutedLine(QStringLiteral(
      "Accept and this task lands in your backlog — you edit and complete it together (done for "
      "everyone). Assigning it to a day or scheduling it claims it. Decline and it never syncs to you.")));
  QPushButton* decline = textButton(QStringLiteral("Decline"));
  decline->setObjectName(QStringLiteral("declineInvite"));
  decline->setIcon(glyphIcon(Glyph::close, t.color(t.colors.primary), tokens::kIconMd));
  QPushButton* accept = filledButton(QStringLiteral("Accept"));
  accept->setObjectName(QStringLiteral("acceptInvite"));
  accept->setIcon(glyphIcon(Glyph::check, t.color(t.colors.onPrimary), tokens::kIconMd));
  // Has three states: empty until a button is clicked, then false or true. Closing the dialog in
  // another way leaves it empty, which means no answer at all, not a refusal. The handlers may
  // refer to it because it lives in the coroutine's frame while the dialog runs.
  std::optional<bool> answer;
  QObject::connect(decline, &QPushButton::clicked, dialog.get(), [&answer, d = dialog.get()] {
    answer = false;
    // Declining also closes with accept(): the dialog's result is not used, only the recorded
    // answer.
    d->accept();
  });
  QObject::connect(accept, &QPushButton::clicked, dialog.get(), [&answer, d = dialog.get()] {
    answer = true;
    d->accept();
  });
  column->addLayout(dialogButtonRow({decline, accept}));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
  // The service may have gone while the dialog was open.
  if (!answer || !shares) co_return;
  // Not awaited, so the preview completes when the dialog closes and the answer carries on by
  // itself. If it fails, the message goes to the widget that opened the preview, provided that is
  // still on screen.
  [[maybe_unused]] auto answering = answerShareInvite(view, *shares, share.id, *answer);
}

// --- TaskInviteCard

TaskInviteCard::TaskInviteCard(ShareHead share, SharesService& shares, QWidget* parent)
    : QWidget(parent), share_(std::move(share)), shares_(&shares) {
  setObjectName(QStringLiteral("taskInviteCard"));
  setCursor(Qt::PointingHandCursor);
  const Theme& t = sharingTheme(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 6, 8);
  row->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(
      glyphIcon(Glyph::groupOutlined, t.color(t.colors.onSurfaceVariant), tokens::kIconLg)
          .pixmap(tokens::kIconLg, tokens::kIconLg));
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new QLabel;
  name->setObjectName(QStringLiteral("taskInviteName"));
  QFont font = name->font();
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  name->setFont(font);
  name->setText(share_.name);
  // Ignoring the width hint stops a long name from widening the card; the label takes whatever
  // width the row leaves. The owner line below does the same.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(name);
  QLabel* by = mutedLine(QString());
  by->setObjectName(QStringLiteral("taskInviteOwner"));
  by->setWordWrap(false);
  by->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  showOwnerLabel(by, shares, share_.ownerUid, QStringLiteral("Task shared by "));
  texts->addWidget(by);
  row->addLayout(texts, 1);
  // Makes both buttons, differing in icon, colour and the answer they send. Sizes come from
  // kCardButton: 26 + 8 gives a 34 pixel button and 26 - 8 an 18 pixel icon.
  const auto button = [&](Glyph glyph, const QString& tip, const QString& objectName, bool accept) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setToolTip(tip);
    b->setFixedSize(kCardButton + 8, kCardButton + 8);
    b->setIconSize(QSize(kCardButton - 8, kCardButton - 8));
    b->setIcon(glyphIcon(glyph, t.color(accept ? t.colors.onSecondaryContainer : t.colors.onSurfaceVariant),
                         kCardButton - 8));
    // Only Decline is flat until hovered; Accept keeps its frame and stands out.
    b->setAutoRaise(!accept);
    connect(b, &QToolButton::clicked, this, [this, accept] {
      if (shares_) [[maybe_unused]] auto run = answerShareInvite(this, *shares_, share_.id, accept);
    });
    row->addWidget(b);
    return b;
  };
  accept_ = button(Glyph::check, QStringLiteral("Accept"), QStringLiteral("acceptTaskInvite"), true);
  decline_ = button(Glyph::close, QStringLiteral("Decline"), QStringLiteral("declineTaskInvite"), false);
  connect(&shares, &SharesService::changed, this, &TaskInviteCard::syncBusy);
  syncBusy();
}

// Disables both buttons during any work of the service, not just for this invitation, so every
// card locks while one is being answered.
void TaskInviteCard::syncBusy() {
  const bool busy = !shares_ || shares_->busy();
  accept_->setEnabled(!busy);
  decline_->setEnabled(!busy);
}

void TaskInviteCard::paintEvent(QPaintEvent*) {
  const Theme& t = sharingTheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
  p.setBrush(Qt::NoBrush);
  // A 1 pixel pen is centred on its path, so the path is moved in by half a pixel. On a card 100
  // wide it runs from 0.5 to 99.5 and the stroke fills the first and last pixel columns exactly;
  // without this, half the line would fall outside and be cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadiusMd,
                    tokens::kRadiusMd);
}

// An enabled button handles its own clicks, so this sees those on the rest of the card. As in a
// button, releasing outside cancels.
void TaskInviteCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !shares_) return;
  [[maybe_unused]] auto run = showSharedTaskPreview(this, share_, *shares_);
}

// --- TaskInviteList

TaskInviteList::TaskInviteList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("taskInviteList"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(tokens::kSpaceLg, 0, tokens::kSpaceLg, 0);
  column_->setSpacing(8);
  // Starts hidden, which matches the empty shown_: rebuild returns early for no invitations and
  // would not hide it.
  hide();
}

// The session is found through the widget tree, which may not be complete during construction. It
// is therefore looked up when the parent changes and again when the widget is polished.
bool TaskInviteList::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) {
    CloudSessionScope* found = CloudSessionScope::maybeOf(this);
    // Both events can find the same session. Comparing avoids a second connection, which would run
    // rebuild twice for each signal.
    if (found && found != session_) {
      session_ = found;
      connect(&found->shares(), &SharesService::changed, this, &TaskInviteList::rebuild);
      rebuild();
    }
  }
  return QWidget::event(event);
}

void TaskInviteList::rebuild() {
  if (!session_) return;
  SharesService& shares = session_->shares();
  const std::vector<SharesService::SharePtr> invites = shares.pendingTaskInvites();
  QStringList ids;
  // Id and name together form the key, so a renamed invitation gets a new card. Signals that leave
  // ids, names and their order alone, such as a change of busy, keep the present cards.
  for (const auto& s : invites) ids << s->id + u'\n' + s->name;
  if (ids == shown_) return;
  shown_ = ids;
  clearLayout(column_);
  for (const auto& s : invites) column_->addWidget(new TaskInviteCard(*s, shares, this));
  // A hidden widget takes no room in its parent's layout, so the task list moves up when the last
  // invitation goes.
  setVisible(!invites.empty());
}

// --- SharedTaskBadge

SharedTaskBadge::SharedTaskBadge(SharesService& shares, std::shared_ptr<Task> task, QWidget* parent)
    : QWidget(parent), shares_(&shares), task_(std::move(task)) {
  setObjectName(QStringLiteral("sharedTaskBadge"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 0, 0);
  row->setSpacing(2);
  connect(&shares, &SharesService::changed, this, &SharedTaskBadge::rebuild);
  rebuild();
}

void SharedTaskBadge::setTask(std::shared_ptr<Task> task) {
  const bool wasShared = task_ && task_->shareId;
  task_ = std::move(task);
  // Rebuild compares only claimers. Going from a personal task to a shared one nobody has claimed,
  // the list is empty both times and the icon would stay hidden; clearing built_ forces the
  // rebuild.
  if (wasShared != bool(task_ && task_->shareId)) built_ = false;
  rebuild();
}

// Hides itself for a personal task and otherwise shows the mark with its claimers, redoing the
// widgets only when the claimers differ or built_ is unset.
void SharedTaskBadge::rebuild() {
  if (!shares_ || !task_) return;
  QStringList uids;
  if (task_->shareId) {
    const SharesService::SharePtr share = shares_->shareById(*task_->shareId);
    for (const QString& uid : task_->claimedBy) {
      // Drops claimers who have no role in the share, such as someone who has left it. While the
      // share is not listed this cannot be checked, so all claimers are kept.
      if (!share || share->roleOf(uid)) uids.append(uid);
    }
  }
  if (built_ && uids == shown_) return;
  built_ = true;
  shown_ = uids;
  auto* row = static_cast<QHBoxLayout*>(layout());
  clearLayout(row);
  setVisible(task_->shareId.has_value());
  if (!task_->shareId) return;
  const Theme& t = sharingTheme(this);
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("sharedTaskMark"));
  icon->setPixmap(glyphIcon(Glyph::groupOutlined, t.color(t.colors.outline), tokens::kIconSm)
                      .pixmap(tokens::kIconSm, tokens::kIconSm));
  // Uses the filtered list, so a task whose claimers all lack a role is described as unclaimed.
  icon->setToolTip(uids.isEmpty()
                       ? QStringLiteral("Shared task — unclaimed (assign or schedule it to claim it)")
                       : QStringLiteral("Shared task"));
  row->addWidget(icon);
  addAvatarRun(row, *shares_, uids, kBadgeShown, kBadgeAvatar);
}

// Null once the service is destroyed. Converting the QPointer needs the complete type, which the
// header only declares.
SharesService* SharedTaskBadge::shares() const { return shares_; }

}  // namespace lumenfold
