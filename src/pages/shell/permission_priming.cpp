/*
 * Asks for the notification permission in two steps: an explanation in a dialog, then the system's
 * request if the user agrees. runPermissionPriming is a coroutine that passes a flag in memory, a
 * stored setting and the current permission before it opens primeDialog. The setting is written at
 * the end.
 */
#include "pages/shell/permission_priming.h"

#include <QLabel>
#include <QPointer>

#include "state/app_state/app_state.h"
#include "state/notifications/notification_service.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/notification_scope.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

namespace {

const QString kPrimedKey = QStringLiteral("primed_notifications");
constexpr int kIconSize = 40;

// Once a process; the stored setting makes it once a database.
bool primedThisRun = false;

// The strings are taken by value so the coroutine owns them while it is suspended.
QCoro::Task<bool> primeDialog(QWidget* context, QString confirmLabel, QString message, Glyph icon,
                              QString title) {
  auto* iconLabel = new QLabel;
  const Theme& theme = ThemeScope::of(context);
  iconLabel->setPixmap(
      glyphIcon(icon, theme.color(theme.colors.primary), kIconSize).pixmap(kIconSize));
  auto asking = confirmDialog(context, std::move(title),
                              {.message = std::move(message),
                               .confirmLabel = std::move(confirmLabel),
                               .cancelLabel = QStringLiteral("Not now"),
                               .icon = iconLabel});
  co_return co_await asking;
}

}  // namespace

QCoro::Task<> runPermissionPriming(QWidget* context) {
  if (!kTouchPlatform || primedThisRun) co_return;
  // Set before the first co_await, so a second call made while this one is suspended returns at
  // once.
  primedThisRun = true;
  // The widget may be destroyed during the awaits below; this pointer then turns null.
  const QPointer<QWidget> mounted(context);
  AppState& app = AppScope::of(context);
  NotificationService& notifications = NotificationScope::of(context);
  const std::optional<QString> primed = co_await app.getSetting(kPrimedKey);
  // A setting never stored is an empty optional, which differs from "1", so the run goes on.
  if (primed == QStringLiteral("1")) co_return;
  const bool granted = co_await notifications.osPermissionGranted();
  if (!granted) {
    // Gone before it could ask: asked again at the next start.
    if (!mounted) co_return;
    auto asking = primeDialog(
        context, QStringLiteral("Allow reminders"),
        QStringLiteral("Lumenfold can nudge you right before an event starts, so you don't have "
                       "to keep checking the clock. Your phone will ask permission next."),
        Glyph::notificationsActive, QStringLiteral("Reminders"));
    if (co_await asking) co_await notifications.requestOsPermission();
  }
  // Reached also when permission was already granted or the user chose "Not now", so a refusal is
  // remembered too.
  co_await app.setSetting(kPrimedKey, QStringLiteral("1"));
}

}  // namespace lumenfold
