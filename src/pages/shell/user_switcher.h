#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace lumenfold {

class AppState;
class CloudSessionScope;
class ThemeScope;

namespace detail {
class Avatar;
}

// The current local profile's avatar (and, in the wide form, its name); a
// click opens the sheet of profiles. Under a cloud session it takes no
// space and never shows: profiles then follow the account.
class UserSwitcher : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr double kAvatarRadius = 14;

  explicit UserSwitcher(bool showName, QWidget* parent = nullptr);

  bool showName() const { return showName_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Looks the scopes up; the model only once it is to be shown.
  void attach(bool needModel);
  void refresh();
  QRectF nameRect() const;

  bool showName_;
  QPointer<CloudSessionScope> session_;
  QPointer<AppState> app_;
  QMetaObject::Connection usersConnection_;
  QPointer<ThemeScope> themes_;
  QMetaObject::Connection themeConnection_;
  detail::Avatar* avatar_;
};

}  // namespace lumenfold
