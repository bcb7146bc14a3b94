/*
 * Shows the account's picture, display name and last error, and runs the dialogs that change them.
 * The state lives in ProfileService: its changed signal leads to redraw(), which reads the service
 * afresh and hands the picture to AvatarCircle::present(). The two buttons start coroutines that
 * ask the user first and then call the service; none of them writes to the labels. Header or
 * service may be destroyed while a dialog is open, so the coroutines hold QPointers and test them
 * after a wait. A picked photo passes through processAvatarOnWorker() before it reaches
 * setAvatar().
 */
#include "pages/settings/profile_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include "pages/settings/avatar_image.h"
#include "state/sync/profile_service.h"
#include "state/sync/sync_limit.h"
#include "widgets/kit/bottom_sheet.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/file_save_io.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kInitialSize = 25.2;
// Answers the sheet gives through done(), compared again in showAvatarSheet(). They must differ
// from each other and leave 0 and 1 free, which QDialog uses for Rejected and Accepted.
constexpr int kChoosePhoto = 2;
constexpr int kRemovePhoto = 3;

// The sheet under the avatar: choose a photo, and remove it while one is set.
class AvatarSheet : public BottomSheet {
 public:
  AvatarSheet(QWidget* context, bool hasPhoto)
      : BottomSheet(context, QStringLiteral("avatarSheet"), 0.32) {
    QVBoxLayout* column = bareColumn(content(), 0);
    column->setContentsMargins(8, 8, 8, 8);
    const QColor ink = palette().color(QPalette::WindowText);
    column->addWidget(row(Glyph::fileOpen, QStringLiteral("Choose photo…"), ink, kChoosePhoto));
    if (hasPhoto) {
      column->addWidget(row(Glyph::deleteOutlined, QStringLiteral("Remove photo"), ink, kRemovePhoto));
    }
  }

 private:
  QPushButton* row(Glyph glyph, const QString& text, const QColor& ink, int answer) {
    QPushButton* button = textButton(text);
    button->setIcon(glyphIcon(glyph, ink));
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 12px 16px;"));
    // The answer is captured by value because the connection outlives this call.
    connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
    return button;
  }
};

}  // namespace

// --- AvatarCircle

AvatarCircle::AvatarCircle(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("avatarCircle"));
  setFixedSize(sizeHint());
  setToolTip(QStringLiteral("Change photo"));
  setCursor(Qt::PointingHandCursor);
}

void AvatarCircle::present(const std::optional<QByteArray>& photo, const QString& label,
                        bool tappable) {
  // Bytes that don't decode give a null QImage, the same as no photo, so the circle then falls
  // back to the initial.
  photo_ = photo ? QImage::fromData(*photo) : QImage();
  label_ = label;
  setEnabled(tappable);
  update();
}

// Leading spaces don't count: "  ada" gives "A". A blank label gives "?", so the circle is not
// left empty.
QString AvatarCircle::initial() const {
  const QString trimmed = label_.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

void AvatarCircle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Looked up at each paint, so a theme change needs only a repaint. Without a scope above, a
  // default Theme supplies the colours.
  const ThemeScope* themes = ThemeScope::maybeOf(this);
  const Theme theme = themes ? themes->theme() : Theme{};
  const QRectF circle(0, 0, 2 * kRadius, 2 * kRadius);
  const QColor fill = theme.colors.primaryContainer ? theme.color(theme.colors.primaryContainer)
                                                    : theme.color(theme.colors.primary);
  QPainterPath clip;
  clip.addEllipse(circle);
  painter.fillPath(clip, fill);
  if (!photo_.isNull()) {
    // drawImage scales the photo to the 56 x 56 square (twice kRadius) and the clip cuts off its
    // corners. The fill painted before shows through where a photo is transparent.
    painter.setClipPath(clip);
    painter.drawImage(circle, photo_);
    return;
  }
  QFont font = painter.font();
  // setPixelSize takes whole pixels, so 25.2 becomes 25.
  font.setPixelSize(qRound(kInitialSize));
  painter.setFont(font);
  painter.setPen(theme.color(theme.colors.onPrimaryContainer));
  painter.drawText(circle, Qt::AlignCenter, initial());
  // Black at alpha 31 of 255, about 12 percent, darkens the circle while it is pressed.
  if (isDown()) painter.fillPath(clip, QColor(0, 0, 0, 0x1f));
}

// --- ProfileHeader

ProfileHeader::ProfileHeader(ProfileService& profile, QString fallbackLabel, QWidget* parent)
    : QWidget(parent), profile_(&profile), fallback_(std::move(fallbackLabel)) {
  setObjectName(QStringLiteral("profileHeader"));
  QHBoxLayout* row = bareRow(this, 16);
  avatar_ = new AvatarCircle;
  connect(avatar_, &QAbstractButton::clicked, this,
          [this] { [[maybe_unused]] auto run = showAvatarSheet(); });
  row->addWidget(avatar_, 0, Qt::AlignVCenter);
  auto* texts = new QWidget;
  QVBoxLayout* column = bareColumn(texts, 2);
  name_ = new QLabel;
  name_->setObjectName(QStringLiteral("profileName"));
  // The name is user text: as plain text, a name such as "<b>x</b>" shows its characters instead
  // of being taken as markup.
  name_->setTextFormat(Qt::PlainText);
  name_->setWordWrap(true);
  column->addWidget(name_);
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("profileError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  column->addWidget(error_);
  row->addWidget(texts, 1, Qt::AlignVCenter);
  edit_ = new QPushButton;
  edit_->setObjectName(QStringLiteral("editDisplayName"));
  edit_->setFlat(true);
  edit_->setToolTip(QStringLiteral("Edit display name"));
  edit_->setIconSize({tokens::kIconLg, tokens::kIconLg});
  connect(edit_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = editName(); });
  row->addWidget(edit_, 0, Qt::AlignVCenter);
  connect(&profile, &ProfileService::changed, this, &ProfileHeader::redraw);
  // Fills the labels from the service at once; theme colours may still be the defaults until the
  // Polish redraw in event().
  redraw();
}

// Fonts, label colours and the edit icon are computed once per redraw() and not at paint time, so
// they have to be made again when the header is polished under its theme scope and when the
// palette changes.
bool ProfileHeader::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == QEvent::PaletteChange) redraw();
  return QWidget::event(event);
}

void ProfileHeader::redraw() {
  if (!profile_) return;
  const std::optional<QString> name = profile_->shownName();
  // A name of spaces only counts as unset: the label shows the prompt in italics and the avatar
  // takes its initial from fallback_. A real name is shown untrimmed.
  const bool named = name && !name->trimmed().isEmpty();
  const bool busy = profile_->saving();
  // Photo and name can't be changed while the service is saving; the redraw after saving() turns
  // false enables both controls again.
  avatar_->present(profile_->photoBytes(), named ? *name : fallback_, !busy);
  edit_->setEnabled(!busy);
  const ThemeScope* themes = ThemeScope::maybeOf(this);
  const Theme theme = themes ? themes->theme() : Theme{};
  QFont font = theme.font(theme.text.titleMedium);
  font.setItalic(!named);
  name_->setFont(font);
  name_->setText(named ? *name : QStringLiteral("Set a display name"));
  // An empty style sheet drops the muted colour left from the unnamed state, so the label returns
  // to its palette colour.
  name_->setStyleSheet(
      named ? QString()
            : QStringLiteral("color: %1;").arg(theme.color(theme.colors.onSurfaceVariant).name()));
  error_->setVisible(profile_->error().has_value());
  error_->setText(profile_->error().value_or(QString()));
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(theme.color(theme.colors.error).name()));
  edit_->setIcon(
      glyphIcon(Glyph::editOutlined, palette().color(QPalette::ButtonText), tokens::kIconLg));
}

QCoro::Task<> ProfileHeader::editName() {
  const QPointer<ProfileService> profile = profile_;
  if (!profile) co_return;
  PersonNameOptions options;
  options.initial = profile->shownName().value_or(QString());
  options.helperText = QStringLiteral("Shown to people you share with.");
  QCoro::Task<std::optional<QString>> asking =
      promptPersonNameDialog(this, QStringLiteral("Display name"), QStringLiteral("Name"), options);
  // After this wait only locals are read, not the header's members, so the name is still saved if
  // the header is gone but the service lives.
  const std::optional<QString> answer = co_await asking;
  if (!answer || !profile) co_return;
  co_await profile->setDisplayName(*answer);
}

QCoro::Task<> ProfileHeader::showAvatarSheet() {
  const QPointer<ProfileHeader> self(this);
  const QPointer<ProfileService> profile = profile_;
  if (!profile) co_return;
  const bool hasPhoto = profile->photo().has_value();
  DialogHandle<AvatarSheet> sheet(new AvatarSheet(this, hasPhoto));
  QCoro::Task<std::optional<int>> shown = runModal(sheet.get());
  const std::optional<int> answer = co_await shown;
  // Both are tested because the branches below use the header itself, as dialog parent or through
  // pickPhoto(), as well as the service. A sheet closed without a choice matches neither constant
  // and nothing happens.
  if (!self || !profile) co_return;
  if (answer == kChoosePhoto) {
    co_await pickPhoto();
  } else if (answer == kRemovePhoto) {
    // Gone from every device and every share at once: asked first.
    ConfirmOptions options;
    options.message = QStringLiteral("People you share with will see your initial instead.");
    options.confirmLabel = QStringLiteral("Remove");
    options.destructive = true;
    QCoro::Task<bool> asking = confirmDialog(this, QStringLiteral("Remove photo?"), options);
    const bool confirmed = co_await asking;
    // The confirmation was a second wait, so both pointers are tested again.
    if (confirmed && self && profile) co_await profile->removeAvatar();
  }
}

QCoro::Task<> ProfileHeader::pickPhoto() {
  const QPointer<ProfileHeader> self(this);
  const QPointer<ProfileService> profile = profile_;
  // A scope above the header can supply its own file dialogs; otherwise pickFileToOpen is used.
  // Keep the two extension lists alike, or the accepted formats depend on the scope.
  FileDialogs* dialogs = FileDialogsScope::maybeOf(this);
  QCoro::Task<std::optional<PickedFile>> picking =
      dialogs ? dialogs->pickToOpen(this, {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("png"), QStringLiteral("webp")})
              : pickFileToOpen(this, {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("webp")});
  const std::optional<PickedFile> picked = co_await picking;
  // A cancelled pick, an empty file or a header that has left the screen ends the pick without a
  // message.
  if (!picked || picked->bytes.isEmpty() || !stillOnScreen(QPointer<QWidget>(self.data()))) co_return;
  // The snack bars still reach the window when the header has been left.
  const QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(this);
  // From here on only locals are used, since the header may go during either wait. setAvatar() is
  // inside the try as well, so what it throws is also reported. The handler for
  // AvatarImageException comes first because its own message is more precise than the general one.
  try {
    QCoro::Task<QByteArray> processing = processAvatarOnWorker(picked->bytes);
    const QByteArray jpeg = co_await processing;
    if (profile) co_await profile->setAvatar(jpeg);
  } catch (const AvatarImageException& e) {
    if (messenger) messenger->showSnackBar(e.message());
  } catch (const std::exception&) {
    if (messenger) messenger->showSnackBar(QStringLiteral("Couldn't set that photo."));
  }
}

// Takes the bytes by value, so the coroutine and the pool job hold their own handle on them after
// the caller's argument is gone. The shared pointers keep race and slot alive for whichever side
// finishes last.
QCoro::Task<QByteArray> processAvatarOnWorker(QByteArray bytes) {
  auto race = std::make_shared<SyncRace>();
  auto slot = std::make_shared<QByteArray>();
  QThreadPool::globalInstance()->start([race, slot, bytes] {
    QByteArray out;
    std::exception_ptr error;
    try {
      out = processAvatar(bytes);
    } catch (...) {
      // An exception must not escape into the pool's thread, so it is carried back and rethrown to
      // the awaiting caller.
      error = std::current_exception();
    }
    // Queued on race, which lives in the thread that called this function, so the result is stored
    // and settled there and slot needs no lock. The slot is filled before settle() because
    // settling wakes the waiter.
    QMetaObject::invokeMethod(
        race.get(),
        [race, slot, out = std::move(out), error] {
          *slot = out;
          race->settle(error);
        },
        Qt::QueuedConnection);
  });
  // A signal sent before the wait starts would be missed, hence the test first.
  if (!race->settled()) co_await qCoro(race.get(), &SyncRace::done);
  if (race->error()) std::rethrow_exception(race->error());
  co_return *slot;
}

}  // namespace lumenfold
