/*
 * Draws the inbox button with its unread dot and opens a modal list of the inbox items. The button
 * looks up the inbox service and the cloud session from its place in the widget tree, and
 * refreshes its visibility, tooltip and dot when it is attached or the inbox changes. A press
 * starts the marking and fetching and opens the dialog without waiting for either; the dialog
 * listens to the same service and builds its rows again on each change. Services are held in
 * guarded pointers, because they may go away while a button or dialog still exists.
 */
#include "pages/shell/inbox_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "state/controllers/app_router.h"
#include "state/shares/shares_service.h"
#include "state/sync/inbox_service.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/cloud_sharing.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/sharing/member_avatar.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {
namespace {

constexpr int kDialogWidth = 380;
constexpr int kTileIcon = 22;

// One row of the inbox; an event invitation with a readable start opens
// the planner on its day.
class InboxTile : public QWidget {
 public:
  // An empty onTap makes a row that does not react to clicks and keeps the normal cursor. The
  // icons are tinted once, with the theme found now; the next rebuild() of the dialog makes new
  // ones.
  InboxTile(const InboxItem& item, SharesService& shares, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("inboxTile"));
    setProperty("itemId", item.id);
    if (onTap_) setCursor(Qt::PointingHandCursor);
    const Theme& t = sharingTheme(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto* icon = new QLabel;
    const Glyph glyph = item.kind == InboxItemKind::shareInvite ? Glyph::groupOutlined : Glyph::campaignOutlined;
    icon->setPixmap(glyphIcon(glyph, t.color(t.colors.onSurfaceVariant), kTileIcon).pixmap(kTileIcon, kTileIcon));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = dialogBody(item.title);
    title->setObjectName(QStringLiteral("inboxTitle"));
    texts->addWidget(title);
    if (item.subtitle) {
      QLabel* subtitle = mutedLine(*item.subtitle);
      subtitle->setObjectName(QStringLiteral("inboxSubtitle"));
      texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    // Without a share id there is nothing to answer, so such an invitation gets no buttons.
    if (item.kind == InboxItemKind::shareInvite && item.shareId) {
      // The helper may capture by reference since it is used only inside this constructor. The
      // click handler outlives it, so that one copies the id and guards the service with a
      // QPointer.
      const auto answer = [&](Glyph g, Argb color, const QString& tip, bool accept) {
        auto* b = new QToolButton;
        b->setObjectName(accept ? QStringLiteral("inboxAccept") : QStringLiteral("inboxDecline"));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setIcon(glyphIcon(g, t.color(color), tokens::kIconLg));
        b->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
        connect(b, &QToolButton::clicked, this,
                [this, shares = QPointer<SharesService>(&shares), id = *item.shareId, accept] {
                  if (shares) [[maybe_unused]] auto run = answerShareInvite(this, *shares, id, accept);
                });
        row->addWidget(b);
      };
      answer(Glyph::check, t.colors.primary, QStringLiteral("Accept"), true);
      answer(Glyph::close, t.colors.error, QStringLiteral("Decline"), false);
    }
  }

 protected:
  // A release counts only while the pointer is still over the row, so dragging off it cancels the
  // tap. Left clicks on Accept and Decline are taken by those buttons and do not reach the row.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onTap_ && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The list itself, holding no copy of the items: rebuild() reads them from the service each time.
// The router is looked up from the context and may be null.
class InboxDialog : public ModalDialog {
 public:
  InboxDialog(QWidget* context, InboxService& inbox, SharesService& shares)
      : ModalDialog(context), inbox_(&inbox), shares_(&shares), router_(Scope<AppRouter>::maybeOf(context)) {
    setObjectName(QStringLiteral("inboxDialog"));
    auto* outer = dialogColumn(this, QStringLiteral("Inbox"));
    fitContentWidth(this, outer, kDialogWidth);
    column_ = scrollingColumn(this, outer);
    column_->setSpacing(0);
    QPushButton* done = filledButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, [this] { this->done(QDialog::Accepted); });
    outer->addLayout(dialogButtonRow({done}));
    connect(&inbox, &InboxService::changed, this, [this] { rebuild(); });
    rebuild();
  }

 private:
  // Clears the column and fills it again from the current items, or with a single line when there
  // are none. If either service is gone, the rows already shown stay as they are.
  void rebuild() {
    if (!inbox_ || !shares_) return;
    clearLayout(column_);
    const std::vector<InboxItem> items = inbox_->items();
    if (items.empty()) {
      column_->addSpacing(tokens::kSpaceXl);
      QLabel* empty = mutedLine(QStringLiteral("You're all caught up."));
      empty->setObjectName(QStringLiteral("inboxEmpty"));
      empty->setFont(sharingTheme(this).font(sharingTheme(this).text.bodyMedium));
      column_->addWidget(empty);
      column_->addSpacing(tokens::kSpaceXl);
    }
    for (const InboxItem& item : items) column_->addWidget(new InboxTile(item, *shares_, tapFor(item), this));
    column_->addStretch(1);
    // Resizing waits for the next turn of the event loop, when the layout has taken in the new
    // rows. The timer is bound to the dialog and does not fire once that is destroyed.
    QTimer::singleShot(0, this, [self = QPointer<InboxDialog>(this)] {
      if (self) self->adjustSize();
    });
  }

  // Gives an empty function unless the item is an invitation with a share id, the service knows
  // that share, its kind is "event", and a slot can be read from it. A missing piece thus leaves a
  // plain row.
  std::function<void()> tapFor(const InboxItem& item) {
    if (item.kind != InboxItemKind::shareInvite || !item.shareId || !shares_) return {};
    const SharesService::SharePtr share = shares_->shareById(*item.shareId);
    if (!share || share->kind != u"event") return {};
    const std::optional<EventInviteSlot> slot = eventInviteSlot(*share);
    if (!slot) return {};
    return [this, start = slot->start] {
      // The router pointer is copied before the dialog closes, and the planner opens after that,
      // so it does not open beneath a modal inbox. With no router the tap just closes the inbox.
      const QPointer<AppRouter> router = router_;
      done(QDialog::Accepted);
      if (router) router->openScheduleDay(start);
    };
  }

  QPointer<InboxService> inbox_;
  QPointer<SharesService> shares_;
  QPointer<AppRouter> router_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace

InboxButton::InboxButton(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("inboxButton"));
  setFixedSize(tokens::kIconButton, tokens::kIconButton);
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  // A mouse press does not take the focus, so the focus highlight in paintEvent() does not linger
  // after a click.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QStringLiteral("Inbox"));
  connect(this, &QToolButton::clicked, this, &InboxButton::press);
  attach();
}

bool InboxButton::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) attach();
  return QToolButton::event(event);
}

// Runs again at each parent change and polish, so the connection is made only when rebind()
// returns true and there is a service. The session has no connection here: a change of
// accountReady() shows at the next attach or inbox change.
void InboxButton::attach() {
  if (rebind(inbox_, Scope<InboxService>::maybeOf(this), this) && inbox_)
    connect(inbox_, &InboxService::changed, this, &InboxButton::refresh);
  session_ = CloudSessionScope::maybeOf(this);
  refresh();
}

bool InboxButton::dotShown() const { return inbox_ && inbox_->unreadCount() > 0; }

void InboxButton::refresh() {
  const bool shown = inbox_ && session_ && session_->accountReady();
  // Hidden, the button takes no space in its row.
  if (isVisibleTo(parentWidget()) != shown) setVisible(shown);
  const int unread = inbox_ ? inbox_->unreadCount() : 0;
  setToolTip(unread > 0 ? QStringLiteral("Inbox (") + QString::number(unread) + QStringLiteral(" new)")
                        : QStringLiteral("Inbox"));
  update();
}

// None of the three tasks is awaited. Each starts at once, in this order, so the dialog opens
// while a fetch may still be running, and a change reported later rebuilds its rows.
void InboxButton::press() {
  if (!inbox_) return;
  [[maybe_unused]] auto marking = inbox_->markAllSeen();
  [[maybe_unused]] auto refreshing = inbox_->refreshMessages();
  [[maybe_unused]] auto showing = showInboxDialog(this);
}

void InboxButton::paintEvent(QPaintEvent*) {
  const Theme& theme = sharingTheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = theme.color(theme.colors.onSurfaceVariant);
  if (isDown() || underMouse() || hasFocus()) {
    QColor layer = ink;
    layer.setAlphaF(isDown() ? kPressedLayer : kHoverLayer);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawEllipse(rect());
  }
  const QPoint origin((width() - kIconSize) / 2, (height() - kIconSize) / 2);
  p.drawPixmap(origin, glyphIcon(Glyph::inboxOutlined, ink, kIconSize).pixmap(kIconSize, kIconSize));
  if (dotShown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(theme.colors.error));
    // Places the dot over the icon's top right corner. With a diameter of 8 and an offset of 2, it
    // reaches 6 pixels into the icon and 2 pixels past its right and top edges.
    p.drawEllipse(QRectF(origin.x() + kIconSize - kDotDiameter + 2, origin.y() - 2, kDotDiameter, kDotDiameter));
  }
}

// Returns at once without a context, an inbox or a session. The handle lives in the coroutine
// across the wait, so it holds the dialog until the modal run is over.
QCoro::Task<> showInboxDialog(QWidget* context) {
  InboxService* inbox = context ? Scope<InboxService>::maybeOf(context) : nullptr;
  CloudSessionScope* session = context ? CloudSessionScope::maybeOf(context) : nullptr;
  if (!inbox || !session) co_return;
  DialogHandle<InboxDialog> dialog(new InboxDialog(context, *inbox, session->shares()));
  co_await runModal(dialog.get());
}

}  // namespace lumenfold
