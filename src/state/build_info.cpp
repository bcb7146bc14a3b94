/*
 * Answers the build's fixed values from macros that the build configuration defines, with
 * addresses tidied and the manifest address open to an environment override.
 */
#include "state/build_info.h"

#include "build_config.h"

namespace lumenfold::build {
namespace {

// Removes every trailing slash, so "host//" becomes "host" and callers can append a path.
QString withoutTrailingSlash(QString address) {
  while (address.endsWith(u'/')) address.chop(1);
  return address;
}

}  // namespace

QString appVersion() { return QStringLiteral(LUMENFOLD_APP_VERSION); }

QString buildId() {
  return QStringLiteral(LUMENFOLD_BUILD_COMMIT "-" LUMENFOLD_BUILD_TIME);
}

QUrl manifestAddress() {
  // A deployment, or a test that runs the program, may point it elsewhere.
  const QString override = qEnvironmentVariable("LUMENFOLD_MANIFEST_URL");
  // A variable that is set but empty counts as unset.
  return QUrl(override.isEmpty() ? QStringLiteral(LUMENFOLD_MANIFEST_URL) : override);
}

QString website() { return withoutTrailingSlash(QStringLiteral(LUMENFOLD_WEBSITE)); }

QString supportMailbox() { return QStringLiteral(LUMENFOLD_SUPPORT_MAILBOX); }

QString forecastHost() { return withoutTrailingSlash(QStringLiteral(LUMENFOLD_FORECAST_HOST)); }

// Any platform other than Windows and macOS answers "linux".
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
