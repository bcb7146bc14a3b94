#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace lumenfold {

class NotificationService;
class SwitchTile;

// The reminder switches, the time of the task reminders and accountability
// mode, bound to the notification service and redrawn on its every change.
class NotificationsSection : public QWidget {
  Q_OBJECT

 public:
  explicit NotificationsSection(QWidget* parent = nullptr);

  // The text button of the task reminders' time.
  QPushButton* remindAtButton() const { return remindAtButton_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void attach(bool required);
  void refresh();
  // Flips a switch row through `write`; with `asksPermission`, turning it
  // on also asks the operating system to allow notifications.
  void bind(SwitchTile* tile, QCoro::Task<> (NotificationService::*write)(bool),
            bool asksPermission);

  QPointer<NotificationService> service_;
  SwitchTile* reminders_;
  SwitchTile* tapOpensMap_;
  SwitchTile* taskReminders_;
  QWidget* remindAt_;
  QPushButton* remindAtButton_;
  SwitchTile* accountability_;
};

}  // namespace lumenfold
