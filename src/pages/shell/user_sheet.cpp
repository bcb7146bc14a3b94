/*
 * Lists the local profiles in a bottom sheet and carries out switching, adding, renaming and
 * deleting them. The constructor builds the fixed parts; the profile rows come later, once the
 * Polish event has found the theme, and rebuild makes them afresh when the theme or the users bus
 * reports a change. Clicks start coroutines that may ask through a dialog and then act on
 * AppState. The sheet or the model can go away during a wait, so both are held in QPointers and
 * looked at again afterwards. showUserSheet runs the sheet modally and ends with it.
 */
#include "pages/shell/user_sheet.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "models/app_user.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace detail {
namespace {

constexpr int kRowHeight = 56;
constexpr int kRowStart = 16;
constexpr int kRowEnd = 24;
// The menu button's icon with 8 px around it.
constexpr int kMenuButtonSize = tokens::kIconXl + 2 * 8;
// Serves as the sheet's top margin too, so a change here moves the heading down as well as
// sideways.
constexpr int kHeadingSide = 20;
constexpr int kDividerHeight = 8;
// The initial's font size as a share of the avatar's radius: radius 18 gives 16.2, rounded to 16
// px where the text scaler leaves sizes alone. An emoji takes the full radius instead.
constexpr double kLetterScale = 0.9;
constexpr double kScrimOpacity = 0.54;

// One line of the list: a leading picture, a title and trailing controls.
// The title is painted so that it can be cut with an ellipsis.
class TileRow : public QAbstractButton {
 public:
  // A selected row takes neither the hand cursor nor the focus, since userTile connects no click
  // to it. The picture has to stay the layout's first item, because paintEvent reads it back from
  // index 0; the stretch pushes whatever addTrailing appends to the right edge.
  TileRow(QWidget* leading, QString title, bool selected) : selected_(selected) {
    setText(std::move(title));
    setFixedHeight(kRowHeight);
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(selected ? Qt::NoFocus : Qt::TabFocus);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(kRowStart, 0, kRowEnd, 0);
    layout_->setSpacing(0);
    // The press then lands on the row, which is the actual button.
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout_->addWidget(leading);
    layout_->addSpacing(tokens::kSpaceXl);
    layout_->addStretch(1);
  }

  // Remembers the first trailing widget alone: paintEvent ends the title at its left edge, and
  // later ones line up to its right. Add them in the order they are to stand.
  void addTrailing(QWidget* widget) {
    if (!trailing_) {
      trailing_ = widget;
      layout_->addSpacing(tokens::kSpaceXl);
    }
    layout_->addWidget(widget);
  }

  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The current profile's row has no tap, so no highlight either.
    if (!selected_ && (isDown() || underMouse() || keyboardFocus(this))) {
      QColor layer = theme.color(theme.colors.onSurface);
      layer.setAlphaF(isDown() ? kPressedLayer : kHoverLayer);
      p.fillRect(rect(), layer);
    }
    const QWidget* leading = layout_->itemAt(0)->widget();
    // QRect::right() is the last pixel inside, hence the + 1. A 36 px picture starting at 16 has
    // its right() at 51, so the gap is counted from 52.
    const int left = leading->geometry().right() + 1 + tokens::kSpaceXl;
    const int right =
        trailing_ ? trailing_->geometry().left() - tokens::kSpaceXl : width() - kRowEnd;
    // In a very narrow row the controls can reach past the title's start; the clamp turns the
    // negative width into an empty title.
    const QRect title(left, 0, std::max(0, right - left), height());
    p.setFont(theme.font(theme.text.bodyLarge));
    p.setPen(theme.color(selected_ ? theme.colors.primary : theme.colors.onSurface));
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
  }

 private:
  QHBoxLayout* layout_;
  QWidget* trailing_ = nullptr;
  bool selected_;
};

// A hairline across the middle of its height.
class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(kDividerHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = ThemeScope::of(this);
    // At a height of 8 the one-pixel line lies at y 4.
    QPainter(this).fillRect(QRect(0, height() / 2, width(), 1),
                            theme.color(theme.colors.outlineVariant));
  }
};

// An empty label of icon size, to be filled by setGlyph. It lets the mouse through, so that a
// click on the icon counts as one on the row.
QLabel* glyphLabel() {
  auto* label = new QLabel;
  label->setFixedSize(tokens::kIconXl, tokens::kIconXl);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

void setGlyph(QLabel* label, Glyph glyph, const QColor& color) {
  label->setPixmap(
      glyphIcon(glyph, color, tokens::kIconXl).pixmap(tokens::kIconXl, tokens::kIconXl));
}

}  // namespace

// --- Avatar

Avatar::Avatar(std::shared_ptr<AppUser> user, double radius, QWidget* parent)
    : QWidget(parent), user_(std::move(user)), radius_(radius) {
  // Rounded up so that the whole circle fits: radius 18 gives a side of 36, radius 10.25 one of
  // 21.
  const int side = int(std::ceil(2 * radius));
  setFixedSize(side, side);
}

void Avatar::setUser(std::shared_ptr<AppUser> user) {
  user_ = std::move(user);
  // A repaint is enough, as the size depends on the radius alone.
  update();
}

bool Avatar::showsEmoji() const { return user_ && !user_->avatarEmoji.isEmpty(); }

QString Avatar::text() const {
  if (showsEmoji()) return user_->avatarEmoji;
  const QString name = user_ ? user_->name.trimmed() : QString();
  if (name.isEmpty()) return QStringLiteral("?");
  // A letter outside the basic plane is two code units.
  const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(length).toUpper();
}

void Avatar::paintEvent(QPaintEvent*) {
  const Theme& theme = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.color(theme.colors.primaryContainer));
  const QPointF centre(width() / 2.0, height() / 2.0);
  p.drawEllipse(centre, radius_, radius_);

  const bool emoji = showsEmoji();
  QFont font = theme.font(theme.text.bodyLarge);
  // setPixelSize takes no size below 1, which a tiny radius or text scale could produce after
  // rounding.
  font.setPixelSize(std::max(
      1, int(std::lround(theme.textScaler.scale(emoji ? radius_ : kLetterScale * radius_)))));
  p.setFont(font);
  p.setPen(theme.color(theme.colors.onPrimaryContainer));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// --- The sheet

UserSheet::UserSheet(QWidget* context, AppState& state)
    : BottomSheet(context, QStringLiteral("userSheet"), kScrimOpacity), state_(&state) {
  // No profile rows are made here, for they need the theme. Should the bus fire before Polish,
  // rebuild returns early because themes_ is still null.
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(0, kHeadingSide, 0, 0);
  column->setSpacing(0);

  heading_ = new QLabel(QStringLiteral("Profiles"));
  heading_->setObjectName(QStringLiteral("sheetHeading"));
  heading_->setContentsMargins(kHeadingSide, 0, kHeadingSide, tokens::kSpaceLg);
  column->addWidget(heading_);

  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  column->addLayout(rows_);

  column->addWidget(new Divider);

  addIcon_ = glyphLabel();
  auto* add = new TileRow(addIcon_, QStringLiteral("Add profile"), false);
  add->setObjectName(QStringLiteral("addProfileRow"));
  // Dropping the task does not cancel it: a QCoro coroutine runs on by itself until it ends.
  connect(add, &QAbstractButton::clicked, this,
          [this] { [[maybe_unused]] auto run = addProfile(); });
  column->addWidget(add);
  column->addStretch(1);

  connect(&state.usersBus(), &ChangeBus::changed, this, &UserSheet::rebuild);
}

// By the time of Polish the sheet has its place in the tree, so the theme scope above it can be
// found. The test of themes_ keeps a repeated Polish from connecting twice. Restyling goes first,
// so that the rows exist when the base class handles the event.
bool UserSheet::event(QEvent* event) {
  if (event->type() == QEvent::Polish && !themes_) {
    themes_ = &Scope<ThemeScope>::of(this);
    connect(themes_, &ThemeScope::changed, this, &UserSheet::restyle);
    restyle();
  }
  return BottomSheet::event(event);
}

void UserSheet::restyle() {
  const Theme& theme = themes_->theme();
  heading_->setFont(theme.font(theme.text.titleLarge));
  setGlyph(addIcon_, Glyph::personAdd, theme.color(theme.colors.onSurfaceVariant));
  // The rows' icons are drawn in the theme's colours as they are made, so a repaint alone would
  // keep the old ones.
  rebuild();
}

// Builds a row without a parent; rebuild adds it to the layout, which gives it one. The current
// profile is recognised by id, not by pointer. Without a current user no row is selected and each
// one can be clicked.
QWidget* UserSheet::userTile(AppState& state, const std::shared_ptr<AppUser>& user) {
  const Theme& theme = ThemeScope::of(this);
  const std::shared_ptr<AppUser> current = state.currentUser();
  const bool selected = current && current->id == user->id;
  auto* row = new TileRow(new Avatar(user, kRowAvatarRadius), user->name, selected);
  row->setObjectName(QStringLiteral("userTile"));
  row->setProperty("userId", user->id);
  if (selected) {
    QLabel* check = glyphLabel();
    setGlyph(check, Glyph::check, theme.color(theme.colors.primary));
    check->setObjectName(QStringLiteral("currentCheck"));
    // Added before the menu button, so the title of the selected row ends at the check.
    row->addTrailing(check);
  } else {
    connect(row, &QAbstractButton::clicked, this,
            [this, user] { [[maybe_unused]] auto run = pick(user); });
  }

  auto* actions = new QToolButton;
  actions->setObjectName(QStringLiteral("profileActions"));
  actions->setToolTip(QStringLiteral("Profile actions"));
  actions->setAutoRaise(true);
  actions->setFixedSize(kMenuButtonSize, kMenuButtonSize);
  actions->setIconSize(QSize(tokens::kIconXl, tokens::kIconXl));
  actions->setIcon(glyphIcon(
      Glyph::moreVert, theme.color(selected ? theme.colors.primary : theme.colors.onSurfaceVariant),
      tokens::kIconXl));
  // Fixed as the row is built: the last remaining profile gets no Delete entry. The answer holds
  // until the rows are rebuilt.
  const bool deletable = state.users().users.size() > 1;
  connect(actions, &QToolButton::clicked, this, [this, actions, user, deletable] {
    // A new menu for each click, which frees itself on closing.
    auto* menu = new QMenu(actions);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
            [this, user] { [[maybe_unused]] auto run = rename(user); });
    if (deletable) {
      connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
              [this, user] { [[maybe_unused]] auto run = remove(user); });
    }
    // At the pointer; below the button when it was pressed from the keyboard.
    const bool pointerOver = actions->rect().contains(actions->mapFromGlobal(QCursor::pos()));
    menu->popup(pointerOver ? QCursor::pos() : actions->mapToGlobal(actions->rect().bottomLeft()));
  });
  row->addTrailing(actions);
  return row;
}

void UserSheet::rebuild() {
  // Building a row needs both the model and the theme; either may be missing before Polish or
  // during teardown.
  if (!state_ || !themes_) return;
  // takeAt hands over the layout item but leaves its widget alive, so the two are disposed of
  // separately.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      // A row may be mid-click or own the open menu.
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  for (const std::shared_ptr<AppUser>& user : state_->users().users) {
    QWidget* tile = userTile(*state_, user);
    rows_->addWidget(tile);
    // Now rather than on the next turn, so that the height below counts it.
    tile->show();
  }
  // The number of rows may have changed the height, so a sheet on screen is placed again. One not
  // yet shown is left alone.
  if (isVisible()) placeAtBottom();
}

UserSheet::~UserSheet() = default;

// The user may have closed the sheet while a switch was still being awaited, and then there is
// nothing left to accept.
void UserSheet::closeIfShown() {
  if (isVisible()) accept();
}

// Asks for a name, creates the profile, switches to it and closes the sheet. A cancelled prompt
// gives no value and changes nothing.
QCoro::Task<> UserSheet::addProfile() {
  QPointer<UserSheet> self(this);
  QCoro::Task<std::optional<QString>> asking =
      promptPersonNameDialog(this, QStringLiteral("New profile"), QStringLiteral("Name"));
  const std::optional<QString> name = co_await asking;
  if (!name || !self || !self->state_) co_return;
  QPointer<AppState> state = self->state_;
  const std::shared_ptr<AppUser> made = state->createUser(*name);
  QCoro::Task<> switching = state->switchUser(made->id);
  co_await switching;
  if (self) self->closeIfShown();
}

// The pointer is taken by value, so the coroutine's frame keeps the profile alive even if a
// rebuild deletes the row, and the lambda with it, during the wait.
QCoro::Task<> UserSheet::pick(std::shared_ptr<AppUser> user) {
  QPointer<UserSheet> self(this);
  QPointer<AppState> state = state_;
  if (!state) co_return;
  QCoro::Task<> switching = state->switchUser(user->id);
  co_await switching;
  if (self) self->closeIfShown();
}

// Leaves the sheet open afterwards, as remove does; adding and picking close it.
QCoro::Task<> UserSheet::rename(std::shared_ptr<AppUser> user) {
  QPointer<UserSheet> self(this);
  QCoro::Task<std::optional<QString>> asking = promptPersonNameDialog(
      this, QStringLiteral("Rename profile"), QStringLiteral("Name"), {.initial = user->name});
  const std::optional<QString> name = co_await asking;
  if (!name || !self || !self->state_) co_return;
  self->state_->renameUser(*user, *name);
}

QCoro::Task<> UserSheet::remove(std::shared_ptr<AppUser> user) {
  QPointer<UserSheet> self(this);
  QCoro::Task<bool> asking = confirmDelete(this, user);
  const bool confirmed = co_await asking;
  if (!confirmed || !self || !self->state_) co_return;
  QCoro::Task<> deleting = self->state_->deleteUser(user);
  // Nothing of the sheet is used after this wait, so self need not be checked again.
  co_await deleting;
}

// Merely asks; deleting is left to the caller.
QCoro::Task<bool> confirmDelete(QWidget* context, std::shared_ptr<AppUser> user) {
  QCoro::Task<bool> asking = confirmDialog(
      context, QStringLiteral("Delete “") + user->name + QStringLiteral("”?"),
      {.message = QStringLiteral("This permanently deletes this profile and all of its events, "
                                 "tasks, and habits on this device. This cannot be undone."),
       .confirmLabel = QStringLiteral("Delete"),
       .cancelLabel = QStringLiteral("Cancel"),
       .destructive = true});
  co_return co_await asking;
}

}  // namespace detail

bool keyboardFocus(const QWidget* widget) {
  // Qt keeps this attribute on the window, not on the focused widget, hence window().
  return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QCoro::Task<> showUserSheet(QWidget* context) {
  AppState& state = AppScope::of(context);
  // The handle sits in the coroutine's frame, so the sheet lasts through the modal run. The result
  // is dropped, because the sheet has acted on the model itself.
  DialogHandle<detail::UserSheet> sheet(new detail::UserSheet(context, state));
  QCoro::Task<std::optional<int>> running = runModal(sheet.get());
  co_await running;
}

}  // namespace lumenfold
