#pragma once

#include <QString>

namespace lumenfold {

class NotificationService;

// Has every reminder pass of `notifications` keep a wake-up with the user's
// service manager, which runs this program with the notify option for it.
void wakeWithServiceManager(NotificationService& notifications);

// Without a window, for a wake-up of the service manager: shows the
// reminder `encoded` names, as the database holds it now, unless the window
// runs and shows its reminders itself. A button of it then acts on the
// database, or on the window when one runs by then; a click on the
// notification itself starts the window with it. Answers the exit status.
int runNotify(int argc, char* argv[], const QString& encoded);

}  // namespace lumenfold
