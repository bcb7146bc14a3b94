#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>

#include "widgets/kit/bottom_sheet.h"

class QLabel;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class AppUser;
class ThemeScope;

// The sheet of local profiles along the bottom of the window, where the
// user switches, adds, renames and deletes them; ends when it closes.
QCoro::Task<> showUserSheet(QWidget* context);

// Focus that came from the keyboard, which alone earns a highlight.
bool keyboardFocus(const QWidget* widget);

namespace detail {

// A profile's round picture: its emoji, else the initial of its trimmed
// name, else "?".
class Avatar : public QWidget {
  Q_OBJECT

 public:
  Avatar(std::shared_ptr<AppUser> user, double radius, QWidget* parent = nullptr);

  void setUser(std::shared_ptr<AppUser> user);
  double radius() const { return radius_; }
  // What the circle shows.
  QString text() const;
  bool showsEmoji() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<AppUser> user_;
  double radius_;
};

class UserSheet : public BottomSheet {
  Q_OBJECT

 public:
  static constexpr double kRowAvatarRadius = 18;

  UserSheet(QWidget* context, AppState& state);
  ~UserSheet() override;

  // The row of one profile.
  QWidget* userTile(AppState& state, const std::shared_ptr<AppUser>& user);

 protected:
  bool event(QEvent* event) override;

 private:
  // The parts that carry the theme's colours and fonts.
  void restyle();
  void rebuild();
  void closeIfShown();

  QCoro::Task<> addProfile();
  QCoro::Task<> pick(std::shared_ptr<AppUser> user);
  QCoro::Task<> rename(std::shared_ptr<AppUser> user);
  QCoro::Task<> remove(std::shared_ptr<AppUser> user);

  QPointer<AppState> state_;
  QPointer<ThemeScope> themes_;
  QLabel* heading_;
  QLabel* addIcon_;
  QVBoxLayout* rows_;
};

// Asks whether to delete the profile; true only on confirmation.
QCoro::Task<bool> confirmDelete(QWidget* context, std::shared_ptr<AppUser> user);

}  // namespace detail
}  // namespace lumenfold
