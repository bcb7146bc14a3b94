#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace lumenfold {

class UpdateService;

// The "Version" row: the updater's stage in words and the one action that
// stage offers. Without an updater in reach it shows the version alone.
class UpdateTile : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateTile(QWidget* parent = nullptr);

  QString subtitle() const;
  // The stage's button, none when it offers nothing.
  QPushButton* action() const { return action_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attach();
  void refresh();

  QPointer<UpdateService> updater_;
  QLabel* subtitle_;
  QPushButton* action_ = nullptr;
  // What the button was made for, so a change that keeps it keeps it.
  int actionKind_ = -1;
};

// The About page: feedback, version and update, the legal pages, the build
// and the licences of what the app is built from.
class AboutSection : public QWidget {
  Q_OBJECT

 public:
  explicit AboutSection(QWidget* parent = nullptr);

  // The mail the feedback row writes: to the support mailbox, its body
  // ending with the build and the platform.
  static QUrl feedbackMail();

  QCoro::Task<> sendFeedback();
};

// The Licenses page's body: each component the app ships with, its licence
// and its copyright line.
class LicensesList : public QWidget {
 public:
  explicit LicensesList(QWidget* parent = nullptr);
};

}  // namespace lumenfold
