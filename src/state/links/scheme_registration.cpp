#include "state/links/scheme_registration.h"

#include <qcoro/qcoroprocess.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>
#include <memory>

namespace lumenfold {
namespace {

const QString kEntryName = QStringLiteral("lumenfold.desktop");
const QString kMimeType = QStringLiteral("x-scheme-handler/lumenfold");

// An Exec argument, quoted and escaped only when it holds a character the
// format reserves: simple launchers take a quoted program name literally.
QString quotedExecArgument(const QString& text) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  const bool plain = std::none_of(text.begin(), text.end(),
                                  [](QChar c) { return reserved.contains(c); });
  if (plain) return QString(text).replace(u'%', QStringLiteral("%%"));
  QString escaped;
  for (const QChar c : text) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') escaped += u'\\';
    escaped += c;
  }
  // The entry's own escape layer turns "\\" back into "\".
  escaped.replace(u'\\', QStringLiteral("\\\\"));
  escaped.replace(u'%', QStringLiteral("%%"));
  return u'"' + escaped + u'"';
}

}  // namespace

CommandRunner processRunner() {
  return [](const QString& program, const QStringList& arguments) -> QCoro::Task<int> {
    // Deleted later: a quit ends the process from inside its own wait.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> process(
        new QProcess, [](QProcess* p) { p->deleteLater(); });
    // A helper still running at quit is ended, so its waiting task finishes
    // instead of staying suspended past the application.
    if (const QCoreApplication* app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, process.get(), [p = process.get()] {
        if (p->state() == QProcess::NotRunning) return;
        p->kill();
        p->waitForFinished(1000);
      });
    }
    process->setProgram(program);
    process->setArguments(arguments);
    auto running = qCoro(*process);
    if (!co_await running.start()) co_return -1;
    if (!co_await running.waitForFinished()) co_return -1;
    if (process->exitStatus() != QProcess::NormalExit) co_return -1;
    co_return process->exitCode();
  };
}

QString schemeDesktopEntry(const QString& executablePath) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Lumenfold\n"
             "Exec=%1 %u\n"
             "NoDisplay=true\n"
             "MimeType=%2;\n")
      .arg(quotedExecArgument(executablePath), kMimeType);
}

QCoro::Task<> registerUrlScheme(const QString& executablePath, const QString& applicationsDir,
                                CommandRunner run) {
  if (!QDir().mkpath(applicationsDir)) co_return;
  QSaveFile entry(QDir(applicationsDir).filePath(kEntryName));
  if (!entry.open(QIODevice::WriteOnly | QIODevice::Text)) co_return;
  entry.write(schemeDesktopEntry(executablePath).toUtf8());
  if (!entry.commit()) co_return;
  // The handler first; the cache refresh after it only speeds up lookups.
  const QList<std::pair<QString, QStringList>> steps = {
      {QStringLiteral("xdg-mime"), {QStringLiteral("default"), kEntryName, kMimeType}},
      {QStringLiteral("update-desktop-database"), {applicationsDir}},
  };
  for (const auto& [program, arguments] : steps) {
    if (co_await run(program, arguments) != 0) co_return;
  }
}

}  // namespace lumenfold
