#include "state/build_info.h"

#include "build_config.h"

namespace lumenfold::build {

QString appVersion() { return QStringLiteral(LUMENFOLD_APP_VERSION); }

QString buildId() {
  return QStringLiteral(LUMENFOLD_BUILD_COMMIT "-" LUMENFOLD_BUILD_TIME);
}

QUrl manifestAddress() {
  // A deployment, or a test that runs the program, may point it elsewhere.
  const QString override = qEnvironmentVariable("LUMENFOLD_MANIFEST_URL");
  return QUrl(override.isEmpty() ? QStringLiteral(LUMENFOLD_MANIFEST_URL) : override);
}

QString website() {
  QString address = QStringLiteral(LUMENFOLD_WEBSITE);
  while (address.endsWith(u'/')) address.chop(1);
  return address;
}

QString supportMailbox() { return QStringLiteral(LUMENFOLD_SUPPORT_MAILBOX); }

QString platformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#else
  return QStringLiteral("linux");
#endif
}

}  // namespace lumenfold::build
