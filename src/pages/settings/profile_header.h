#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace lumenfold {

class ProfileService;

// The account's round picture: the photo, else the label's initial.
class AvatarCircle : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kRadius = 28;

  explicit AvatarCircle(QWidget* parent = nullptr);
  void present(const std::optional<QByteArray>& photo, const QString& label, bool tappable);
  // What the circle shows without a photo.
  QString initial() const;
  bool hasPhoto() const { return !photo_.isNull(); }
  QSize sizeHint() const override { return {2 * kRadius, 2 * kRadius}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage photo_;
  QString label_;
};

// The top of the signed-in account page: the avatar (tap: choose or
// remove a photo), the display name with its editor, and the profile
// service's last error. Redraws on every change of the service.
class ProfileHeader : public QWidget {
  Q_OBJECT

 public:
  ProfileHeader(ProfileService& profile, QString fallbackLabel, QWidget* parent = nullptr);

  AvatarCircle* avatar() const { return avatar_; }
  QCoro::Task<> editName();
  QCoro::Task<> showAvatarSheet();
  QCoro::Task<> pickPhoto();

 protected:
  bool event(QEvent* event) override;

 private:
  void redraw();

  QPointer<ProfileService> profile_;
  QString fallback_;
  AvatarCircle* avatar_;
  QLabel* name_;
  QLabel* error_;
  QPushButton* edit_;
};

// The photo work off the UI thread: processAvatar's bytes, or its error.
QCoro::Task<QByteArray> processAvatarOnWorker(QByteArray bytes);

}  // namespace lumenfold
