#pragma once

#include <QString>
#include <QUrl>

namespace lumenfold::build {

// The fixed values of the build, set when CMake configures it.

// The application version, "1.0.14".
QString appVersion();
// Seven lower-case hex digits of the commit, a hyphen and the build's UTC
// date and time as yyyyMMddhhmmss; the commit is "0000000" when the tree
// was built without git.
QString buildId();
// Where the updater asks for the newest release.
QUrl manifestAddress();
// The product's website, without a trailing slash; it serves /privacy and
// /terms.
QString website();
QString supportMailbox();
// The forecast service's scheme and host, without a trailing slash.
QString forecastHost();
// The lower-case name of the platform the build is for ("linux",
// "windows", "macos").
QString platformName();

}  // namespace lumenfold::build
