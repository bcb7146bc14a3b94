/*
 * Builds a column of notification switches, plus a row whose button opens a time picker, and keeps
 * them matched to a NotificationService found through NotificationScope. The service is looked up
 * when the widget's parent changes and again when Qt polishes the widget; until one is found,
 * nothing is written. Input goes from a click to a setter of the service, and display goes the
 * other way, from the service's changed signal to refresh(). The writes run as coroutines that the
 * widgets do not wait for.
 */
#include "pages/settings/notifications_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/settings/settings_kit.h"
#include "pages/settings/time_picker_dialog.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/notification_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kRowGap = 14;

// A hairline across the column.
class Divider : public QWidget {
 public:
  // The height is the one-pixel line plus kSpaceSm above and below it. paintEvent draws at y =
  // kSpaceSm to keep the line centred, so change the two together.
  Divider() { setFixedHeight(1 + 2 * tokens::kSpaceSm); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.fillRect(QRect(0, tokens::kSpaceSm, width(), 1), t.color(t.colors.outlineVariant));
  }
};

// Laid out as a switch row, with a text button where the switch would be.
QWidget* buttonTile(const QString& title, const QString& subtitle, QPushButton* button) {
  auto* tile = new QWidget;
  QHBoxLayout* row = bareRow(tile, tokens::kSpaceLg);
  auto* texts = new QWidget;
  QVBoxLayout* column = bareColumn(texts);
  column->addWidget(tileTitle(title));
  column->addWidget(mutedLine(subtitle));
  // The button is taller than a switch: the texts keep together beside it.
  row->addWidget(texts, 1, Qt::AlignVCenter);
  row->addWidget(button, 0, Qt::AlignVCenter);
  return tile;
}

// Expects minutes since midnight, 0 to 1439: 1290 gives 1290 / 60 = 21 and 1290 % 60 = 30, so
// 21:30. Larger values make an invalid QTime.
QTime timeOfDay(int minutes) { return QTime(minutes / 60, minutes % 60); }

// Both pointers are taken by value so that the coroutine's own frame holds them across the wait.
// The caller must pass a live service, because it is read before the first suspension.
QCoro::Task<> pickReminderTime(QPointer<QWidget> from, QPointer<NotificationService> service) {
  QCoro::Task<std::optional<QTime>> picking =
      showTimePickerDialog(from, timeOfDay(service->taskReminderMinutes()));
  const std::optional<QTime> chosen = co_await picking;
  // The service can be destroyed while the dialog is open, which clears the QPointer, so it is
  // tested again here. An empty result writes nothing.
  if (!chosen || !service) co_return;
  co_await service->setTaskReminderMinutes(chosen->hour() * 60 + chosen->minute());
}

}  // namespace

NotificationsSection::NotificationsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("notificationsSection"));
  QVBoxLayout* column = bareColumn(this, kRowGap);
  reminders_ = new SwitchTile(QStringLiteral("Event reminders"),
                              QStringLiteral("Notify before events start"), false);
  tapOpensMap_ = new SwitchTile(
      QStringLiteral("Tapping a reminder opens Maps"),
      QStringLiteral("When the event has a location. Otherwise Lumenfold opens as usual."), false);
  taskReminders_ = new SwitchTile(
      QStringLiteral("Task due reminders"),
      QStringLiteral("The day before, the day of, and at the due time — until the task is done"),
      false);
  // The label stays empty until refresh() fills in the stored time.
  remindAtButton_ = textButton(QString());
  remindAtButton_->setObjectName(QStringLiteral("remindAtButton"));
  remindAt_ = buttonTile(QStringLiteral("Remind at"),
                         QStringLiteral("Day-before and day-of reminders"), remindAtButton_);
  accountability_ = new SwitchTile(
      QStringLiteral("Accountability mode"),
      QStringLiteral("Prompts when an event starts; deletes it if you don't respond in 20 min"),
      false);
  for (QWidget* row : {static_cast<QWidget*>(reminders_), static_cast<QWidget*>(tapOpensMap_),
                       static_cast<QWidget*>(taskReminders_), remindAt_})
    column->addWidget(row);
  column->addWidget(new Divider);
  column->addWidget(new SectionHeader(QStringLiteral("Accountability")));
  column->addWidget(accountability_);

  bind(reminders_, &NotificationService::setRemindersEnabled, true);
  bind(tapOpensMap_, &NotificationService::setTapOpensMap, false);
  bind(taskReminders_, &NotificationService::setTaskRemindersEnabled, true);
  bind(accountability_, &NotificationService::setAccountabilityEnabled, false);
  connect(remindAtButton_, &QPushButton::clicked, this, [this] {
    if (service_) {
      [[maybe_unused]] QCoro::Task<> run = pickReminderTime(this, service_);
    }
  });
}

void NotificationsSection::bind(SwitchTile* tile,
                                QCoro::Task<> (NotificationService::*write)(bool),
                                bool asksPermission) {
  // clicked is not emitted by setChecked(), so the updates made in refresh() cannot loop back into
  // a write.
  connect(tile->toggle(), &QAbstractButton::clicked, this, [this, write, asksPermission](bool on) {
    if (!service_) return;
    [[maybe_unused]] QCoro::Task<> run = (service_.data()->*write)(on);
    // The setter has already run up to its first suspension point, so the service is tested again
    // before its next use.
    if (on && asksPermission && service_) {
      [[maybe_unused]] QCoro::Task<bool> ask = service_->requestOsPermission();
    }
    // Sets the toggle to the value the service reports now, which undoes the click if the setter
    // has not taken it over.
    refresh();
  });
}

// Ancestors may still be missing when the parent changes, so that lookup is optional. Polish
// arrives before the widget is first shown, and there the lookup is made as required.
bool NotificationsSection::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

void NotificationsSection::attach(bool required) {
  if (!rebind(service_, NotificationScope::lookUp(this, required), this)) return;
  if (service_) connect(service_, &NotificationService::changed, this, [this] { refresh(); });
  refresh();
}

void NotificationsSection::refresh() {
  if (!service_) return;
  const NotificationService& s = *service_;
  reminders_->toggle()->setChecked(s.remindersEnabled());
  tapOpensMap_->toggle()->setChecked(s.tapOpensMap());
  taskReminders_->toggle()->setChecked(s.taskRemindersEnabled());
  accountability_->toggle()->setChecked(s.accountabilityEnabled());
  // The time matters only to task reminders, so its row is hidden while they are off.
  remindAt_->setVisible(s.taskRemindersEnabled());
  remindAtButton_->setText(
      locale().toString(timeOfDay(s.taskReminderMinutes()), shortTimeFormat(locale())));
}

}  // namespace lumenfold
