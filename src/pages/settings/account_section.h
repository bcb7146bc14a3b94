#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "state/sync/cloud_startup.h"
#include "util/date_time.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumenfold {

class AuthService;

// The Account subpage: signed out, an invitation to sign in; signed in,
// who it is, sign-out, and either the sync status or, while the address is
// unproven, the verification row. Follows every auth event.
class AccountSubpageBody : public QWidget {
  Q_OBJECT

 public:
  explicit AccountSubpageBody(CloudSession& session, QWidget* parent = nullptr);

  QCoro::Task<> signOut();

 private:
  void rebuild();
  QWidget* signedOutCard();
  QWidget* signedInColumn();
  QWidget* deleteSection();
  static QWidget* divider();

  QPointer<CloudSession> session_;
  QVBoxLayout* column_;
  QPointer<QWidget> body_;
};

// Asks the server again whether the address is verified, and resends the
// mail; hides itself once verified.
class EmailVerificationRow : public QWidget {
  Q_OBJECT

 public:
  explicit EmailVerificationRow(AuthService& auth, QWidget* parent = nullptr);

  QCoro::Task<> refresh();
  QCoro::Task<> resend();

 private:
  void redraw();

  AuthService& auth_;
  bool verified_;
  bool busy_ = false;
  bool sent_ = false;
  QLabel* text_;
  QPushButton* resend_;
  QPushButton* check_;
};

// The sync engine's state in a line, with "Sync now".
class SyncStatusBlock : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAgeTickMs = 1000;

  explicit SyncStatusBlock(CloudSession& session, QWidget* parent = nullptr);

  QString statusLine() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void redraw();

  QPointer<CloudSession> session_;
  QLabel* icon_;
  QLabel* line_;
  QLabel* error_;
  QPushButton* syncNow_;
  // The age in the status line grows while the page stays open.
  QTimer ageTicker_;
};

// Why this device was signed out when its password changed elsewhere.
QString passwordChangedElsewhereText();

// "59s ago", "1m ago", "23h ago", "1d ago".
QString agoText(DateTime moment, DateTime now);

}  // namespace lumenfold
