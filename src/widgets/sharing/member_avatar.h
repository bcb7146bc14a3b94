#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;
class QRectF;

namespace lumenfold {

class SharesService;
struct Theme;

// Every profile photo, one's own and other members', is read within these
// bounds: a crafted picture must not make every member's client decode a
// huge image.
inline constexpr qint64 kMaxPhotoBytes = 15'728'640;
inline constexpr qint64 kMaxPhotoPixels = 4096LL * 4096LL;

// The picture in `bytes`, or none when it is too large, claims too many
// pixels in its header or does not decode. The size is read before any
// pixel is.
std::optional<QImage> decodeProfilePhoto(const QByteArray& bytes);

// A member as an avatar shows them: the photo, else the initial.
struct AvatarFace {
  QString initial;
  QImage photo;
};
// The faces of a run of avatars, and how many more the "+n" counts.
struct AvatarRun {
  std::vector<AvatarFace> faces;
  int more = 0;
};

// The upper-cased first letter of a member's label, "?" when it is empty.
QString avatarInitial(const QString& label);
// Paints `face` in `circle`: the initial in `ink` on `fill`, under the
// photo cut to the circle.
void paintAvatarFace(QPainter& p, const QRectF& circle, const AvatarFace& face, const QColor& fill,
                     const QColor& ink);

// The theme above `widget`, or the light default where none is published.
const Theme& sharingTheme(const QWidget* widget);

// A share member's round avatar: the photo, else the upper-cased initial
// of the member's label ("?" when it is empty).
class MemberAvatar : public QWidget {
  Q_OBJECT

 public:
  MemberAvatar(SharesService& shares, QString uid, int radius, QWidget* parent = nullptr);

  const QString& uid() const { return uid_; }
  int radius() const { return radius_; }
  // The letter drawn when there is no photo.
  QString initial() const;
  bool hasPhoto() const { return !photo_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();

  QPointer<SharesService> shares_;
  QString uid_;
  int radius_;
  std::optional<QString> label_;
  QImage photo_;
};

}  // namespace lumenfold
