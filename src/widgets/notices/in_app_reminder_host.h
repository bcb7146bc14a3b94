#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "state/notifications/in_app_alerts.h"
#include "widgets/kit/tokens.h"

class QTimer;
class QToolButton;
class QVariantAnimation;

namespace lumenfold {

class NotificationService;

// One in-app reminder at the top of the window: the ringing bell, the
// title over the body, and a close button. It slides down into place and
// fades in once it is first shown.
class ReminderBanner : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kEntrance{220};

  // `onDismiss` hears the close button.
  ReminderBanner(InAppAlert alert, std::function<void(ReminderBanner*)> onDismiss,
                 QWidget* parent);

  const InAppAlert& alert() const { return alert_; }
  QToolButton* closeButton() const { return close_; }
  // How far above its place it is drawn, in pixels; 0 once it has entered.
  int entranceOffset() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  // Each frame of the entrance.
  void moved();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void dress();
  void setProgress(double t);
  QRect textRect(int width) const;

  InAppAlert alert_;
  QToolButton* close_;
  QVariantAnimation* entrance_ = nullptr;
  double progress_ = 0;
  bool entered_ = false;
};

// Stands over every screen of the window and shows what the reminder lane
// queued: a banner for each plain reminder, stacked at the top edge, and
// the checklists one dialog at a time. Dialogs, being windows of their own,
// stay above it.
class InAppReminderHost : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kBannerLife{8000};
  static constexpr int kMaxBannerWidth = 420;
  static constexpr int kGap = tokens::kSpaceMd;

  // `navigator` answers what checklist dialogs open over, or null while
  // there is nothing to open them over; the host overlays `window`.
  InAppReminderHost(NotificationService& service, std::function<QWidget*()> navigator,
                    QWidget* window);

  // The live banners, oldest first.
  QList<ReminderBanner*> banners() const { return banners_; }
  bool showingChecklist() const { return showingChecklist_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onAlerts();
  void pushBanner(const InAppAlert& alert);
  void remove(ReminderBanner* banner);
  QCoro::Task<> showChecklists();
  // Stacks the banners and fits the host around them.
  void place();

  QPointer<NotificationService> service_;
  std::function<QWidget*()> navigator_;
  QList<ReminderBanner*> banners_;
  QList<InAppAlert> checklists_;
  bool showingChecklist_ = false;
};

}  // namespace lumenfold
