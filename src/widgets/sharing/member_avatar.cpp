/*
 * Loads a member's profile from SharesService and paints it as a round avatar, a photo or an
 * initial. A MemberAvatar asks for the profile once, on construction, and paints the initial of
 * its uid until the answer brings a label and perhaps a photo. Photo bytes are checked and decoded
 * before the widget keeps them, and painting is a free function that other views can use with
 * their own faces.
 */
#include "widgets/sharing/member_avatar.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "state/shares/shares_service.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

std::optional<QImage> decodeProfilePhoto(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kMaxPhotoBytes) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  // Widened to 64 bits before multiplying, since a header may claim sides whose product overflows
  // an int. 5000 x 3000 passes with 15,000,000 pixels; 5000 x 4000 doesn't.
  if (qint64(size.width()) * size.height() > kMaxPhotoPixels) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return image;
}

const Theme& sharingTheme(const QWidget* widget) {
  if (const ThemeScope* scope = widget ? ThemeScope::maybeOf(widget) : nullptr) return scope->theme();
  // Static because the function returns a reference, which must outlive the call.
  static const Theme fallback = plannerTheme(kAccentSeeds[1], Brightness::Light, false);
  return fallback;
}

MemberAvatar::MemberAvatar(SharesService& shares, QString uid, int radius, QWidget* parent)
    : QWidget(parent), shares_(&shares), uid_(std::move(uid)), radius_(radius) {
  setFixedSize(2 * radius, 2 * radius);
  setAttribute(Qt::WA_TranslucentBackground);
  load();
}

void MemberAvatar::load() {
  const QPointer<MemberAvatar> self(this);
  const QPointer<SharesService> shares = shares_;
  [](QPointer<MemberAvatar> self, QPointer<SharesService> shares) -> QCoro::Task<> {
    if (!shares || !self) co_return;
    QCoro::Task<MemberProfile> asking = shares->profileOf(self->uid_);
    const MemberProfile profile = co_await asking;
    // The avatar may have been deleted during the wait, for instance by a rebuild of the list it
    // sits in.
    if (!self) co_return;
    self->label_ = profile.label();
    if (profile.photo) {
      if (std::optional<QImage> image = decodeProfilePhoto(*profile.photo)) self->photo_ = *image;
    }
    self->update();
  }(self, shares);
}

QString avatarInitial(const QString& label) {
  const QString text = label.trimmed();
  return text.isEmpty() ? QStringLiteral("?") : text.left(1).toUpper();
}

void paintAvatarFace(QPainter& p, const QRectF& circle, const AvatarFace& face, const QColor& fill,
                     const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(circle);
  QFont font = p.font();
  // Rounds 45% of the diameter: a 24-pixel circle gives 10.8 and so 11. The minimum of 1 is there
  // because Qt rejects a pixel size of zero.
  font.setPixelSize(std::max(1, int(0.45 * circle.width() + 0.5)));
  p.setFont(font);
  p.setPen(ink);
  p.drawText(circle, Qt::AlignCenter, face.initial);
  if (!face.photo.isNull()) {
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip, Qt::IntersectClip);
    // Scaled once to the pixels it covers, zoom and screen included.
    const double scale = p.worldTransform().m11() * (p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QSize pixels = (circle.size() * std::max(scale, 1.0)).toSize().expandedTo(QSize(1, 1));
    const QImage scaled =
        face.photo.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Takes the middle of the enlarged photo. With 48 x 48 target pixels, a 300 x 200 photo
    // becomes 72 x 48 and the source starts at x = 12.
    QRectF source(QPointF(0, 0), QSizeF(pixels));
    source.moveCenter(QRectF(scaled.rect()).center());
    p.drawImage(circle, scaled, source);
  }
  p.restore();
}

QString MemberAvatar::initial() const { return avatarInitial(label_.value_or(uid_)); }

void MemberAvatar::paintEvent(QPaintEvent*) {
  const Theme& t = sharingTheme(this);
  QPainter p(this);
  const Argb background = t.colors.primaryContainer ? t.colors.primaryContainer : t.colors.primary;
  paintAvatarFace(p, QRectF(0, 0, 2.0 * radius_, 2.0 * radius_), AvatarFace{initial(), photo_},
                  t.color(background), t.color(t.colors.onPrimaryContainer));
}

}  // namespace lumenfold
