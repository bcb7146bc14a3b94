/*
 * Shows the current profile on a button that opens the profile sheet, and stays hidden while a
 * cloud session is in scope. attach looks up the session, the theme and the model in the widgets
 * above and moves the signal connections to them; refresh then copies name, font and avatar. It
 * runs when the parent changes, where a model may still be missing, and before showing, where one
 * is demanded. The size hints and the painting rest on what these two have stored.
 */
#include "pages/shell/user_switcher.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "models/app_user.h"
#include "pages/shell/user_sheet.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace {

constexpr int kArrowSize = 18;
// In whole pixels: 2 * 14 is 28. Keep twice the radius whole, since this cast rounds down while
// the avatar rounds its own side up.
constexpr int kAvatarSide = int(2 * UserSwitcher::kAvatarRadius);

}  // namespace

UserSwitcher::UserSwitcher(bool showName, QWidget* parent)
    : QAbstractButton(parent),
      showName_(showName),
      avatar_(new detail::Avatar(nullptr, kAvatarRadius, this)) {
  // A click on the avatar thus reaches the button beneath it.
  avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  avatar_->move(tokens::kSpaceSm, tokens::kSpaceSm);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // The wide form may be cut short, never drawn out.
  setSizePolicy(showName ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this,
          [this] { [[maybe_unused]] auto open = showUserSheet(this); });
}

QSize UserSwitcher::sizeHint() const {
  if (session_) return {0, 0};
  const int side = kAvatarSide + 2 * tokens::kSpaceSm;
  if (!showName_) return {side, side};
  const QString name = app_ ? app_->currentUser()->name : QString();
  // Rounded up, or the name would be cut by a fraction of a pixel.
  const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(name))) + 1;
  // The counterpart of nameRect: at this width the rectangle left between avatar and arrow is
  // exactly as wide as the text. Change the two together.
  return {side + tokens::kSpaceMd + text + kArrowSize, side};
}

// The wide form may shrink until the name has no room at all and just the avatar and the arrow
// remain.
QSize UserSwitcher::minimumSizeHint() const {
  if (session_) return {0, 0};
  const int side = kAvatarSide + 2 * tokens::kSpaceSm;
  return {showName_ ? side + tokens::kSpaceMd + kArrowSize : side, side};
}

void UserSwitcher::setVisible(bool visible) {
  // Whoever shows it, it stays out of sight under a cloud session.
  if (visible) attach(true);
  // Reads the session that attach has just looked up, so the order matters. Hiding needs no
  // lookup.
  QAbstractButton::setVisible(visible && !session_);
}

bool UserSwitcher::event(QEvent* event) {
  // The scopes above may change when the switcher moves in the tree.
  if (event->type() == QEvent::ParentChange) attach(false);
  return QAbstractButton::event(event);
}

void UserSwitcher::attach(bool needModel) {
  session_ = CloudSessionScope::maybeOf(this);
  if (session_) {
    // Sets both minimum and maximum to zero, which the code below lifts once no session is found.
    setFixedSize(0, 0);
    if (isVisible()) QAbstractButton::setVisible(false);
    return;
  }
  // Undoes the zero size left by an earlier session; the size hints count again.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The theme moves frame by frame during a transition.
  if (ThemeScope* themes = ThemeScope::maybeOf(this); themes != themes_) {
    disconnect(themeConnection_);
    themes_ = themes;
    if (themes)
      themeConnection_ = connect(themes, &ThemeScope::changed, this, &UserSwitcher::refresh);
  }
  AppState* app = needModel ? &AppScope::of(this) : AppScope::maybeOf(this);
  if (app != app_) {
    // Otherwise a switcher moved to another tree would go on refreshing for its former model.
    disconnect(usersConnection_);
    app_ = app;
    if (app)
      usersConnection_ =
          connect(&app->usersBus(), &ChangeBus::changed, this, &UserSwitcher::refresh);
  }
  refresh();
}

// Without a model the name is empty and the avatar falls back to "?".
void UserSwitcher::refresh() {
  const std::shared_ptr<AppUser> user = app_ ? app_->currentUser() : nullptr;
  avatar_->setUser(user);
  const QString name = user ? user->name : QString();
  setText(name);
  setToolTip(QStringLiteral("Profile: ") + name);
  if (showName_ && themes_) setFont(themes_->theme().font(themes_->theme().text.bodyMedium));
  // Comes after the font and the text are set, because sizeHint measures the name in font().
  updateGeometry();
  update();
}

QRectF UserSwitcher::nameRect() const {
  const double left = tokens::kSpaceSm + kAvatarSide + tokens::kSpaceMd;
  const double right = width() - tokens::kSpaceSm - kArrowSize;
  return {left, 0, std::max(0.0, right - left), double(height())};
}

void UserSwitcher::paintEvent(QPaintEvent*) {
  const Theme& theme = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || underMouse() || keyboardFocus(this)) {
    QColor layer = theme.color(theme.colors.onSurface);
    layer.setAlphaF(isDown() ? kPressedLayer : kHoverLayer);
    QPainterPath highlight;
    highlight.addRoundedRect(QRectF(rect()), tokens::kRadiusPill, tokens::kRadiusPill);
    p.fillPath(highlight, layer);
  }
  // The narrow form is finished here: the avatar is a child widget and paints itself.
  if (!showName_) return;
  const QRectF name = nameRect();
  p.setFont(font());
  p.setPen(theme.color(theme.colors.onSurface));
  p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(text(), Qt::ElideRight, int(name.width())));
  const QColor ink = theme.color(theme.colors.onSurfaceVariant);
  const QPointF arrow(width() - tokens::kSpaceSm - kArrowSize, (height() - kArrowSize) / 2.0);
  p.drawPixmap(arrow, glyphIcon(Glyph::expandMore, ink, kArrowSize).pixmap(kArrowSize, kArrowSize));
}

}  // namespace lumenfold
