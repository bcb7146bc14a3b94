/*
 * Passes an address to QDesktopServices from a coroutine that never suspends.
 */
#include "widgets/kit/desktop_opener.h"

#include <QDesktopServices>

namespace lumenfold {

QCoro::Task<bool> DesktopOpener::open(QUrl url) { co_return QDesktopServices::openUrl(url); }

}  // namespace lumenfold
