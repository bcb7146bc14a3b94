#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lumenfold {

class ProfileService;

// The account's private sharing preferences: who may invite the user,
// whether invitations are announced by e-mail, and the friends list.
// Every change is saved at once by the profile service.
class SharingPrivacySection : public QWidget {
  Q_OBJECT

 public:
  explicit SharingPrivacySection(ProfileService& profile, QWidget* parent = nullptr);

  QLineEdit* friendField() const { return field_; }

 private:
  void rebuild();
  void addFriend();
  void fetchLabel(const QString& uid);

  QPointer<ProfileService> profile_;
  QVBoxLayout* column_ = nullptr;
  QLineEdit* field_ = nullptr;
  QHBoxLayout* addRow_ = nullptr;
  QHash<QString, QString> labels_;
};

}  // namespace lumenfold
