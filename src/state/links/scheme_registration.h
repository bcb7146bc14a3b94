#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>

namespace lumenfold {

// Runs a program with its arguments, as a list and never through a shell,
// and answers its exit code; -1 when it could not run.
using CommandRunner =
    std::function<QCoro::Task<int>(const QString& program, const QStringList& arguments)>;
CommandRunner processRunner();

// The desktop entry that names this program the handler of lumenfold:
// links: launched with the link as its one argument.
QString schemeDesktopEntry(const QString& executablePath);

// Makes the desktop start this program for lumenfold: links: writes the
// entry under the user's applications folder, then has the desktop take it
// as the scheme's handler. Runs at every start, so a moved program is
// registered again; stops at the first failing step and never reports.
QCoro::Task<> registerUrlScheme(const QString& executablePath, const QString& applicationsDir,
                                CommandRunner run = processRunner());

}  // namespace lumenfold
