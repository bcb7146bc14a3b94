/*
 * Asks Qt's default position source for one update and turns the outcome into a position or one of
 * the provider's errors. The answer comes by signal, so a wait object gathers the possible signals
 * into one that the coroutine resumes on, and the field it filled tells which outcome it was. The
 * end of the provider counts as an outcome too.
 */
#include "platform/position/qt_position_provider.h"

#include <qcoro/qcorosignal.h>

#include <QGeoPositionInfoSource>
#include <memory>
#include <optional>

namespace lumenfold {
namespace {

// Turns the source's two answers into one signal to wait for.
class PositionWait : public QObject {
  Q_OBJECT

 public:
  PositionWait(QGeoPositionInfoSource* source, QObject* stop) {
    // The stop object is a member of the provider, so its destruction means the provider is going.
    // The waiting coroutine then resumes and throws the plain Error of the default case; after the
    // wait it may read only its own locals, never the provider's members.
    connect(stop, &QObject::destroyed, this, [this] {
      error = QGeoPositionInfoSource::UnknownSourceError;
      emit settled();
    });
    connect(source, &QGeoPositionInfoSource::positionUpdated, this,
            [this](const QGeoPositionInfo& info) {
              position = info;
              emit settled();
            });
    connect(source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error e) {
              error = e;
              emit settled();
            });
  }

  std::optional<QGeoPositionInfo> position;
  std::optional<QGeoPositionInfoSource::Error> error;

 signals:
  void settled();
};

GeoPosition pointOf(const QGeoPositionInfo& info) {
  return {info.coordinate().latitude(), info.coordinate().longitude()};
}

}  // namespace

QCoro::Task<GeoPosition> QtPositionProvider::currentPosition() {
  std::unique_ptr<QGeoPositionInfoSource> source(
      QGeoPositionInfoSource::createDefaultSource(nullptr));
  if (!source) throw WeatherLocationOff(QStringLiteral("no location source"));
  PositionWait wait(source.get(), &stop_);
  source->requestUpdate(kTimeoutMs);
  co_await qCoro(&wait, &PositionWait::settled);
  // An invalid position with no error recorded falls through and is treated as an unknown source
  // error.
  if (wait.position && wait.position->isValid()) co_return pointOf(*wait.position);
  const QGeoPositionInfoSource::Error error =
      wait.error.value_or(QGeoPositionInfoSource::UnknownSourceError);
  switch (error) {
    case QGeoPositionInfoSource::AccessError:
      throw WeatherLocationDenied(QStringLiteral("location access refused"));
    case QGeoPositionInfoSource::ClosedError:
      throw WeatherLocationOff(QStringLiteral("location service closed"));
    case QGeoPositionInfoSource::UpdateTimeoutError: {
      // The timeout is the one error that can still yield a position, which may be an old one.
      const QGeoPositionInfo last = source->lastKnownPosition();
      if (last.isValid()) co_return pointOf(last);
      throw Error(QStringLiteral("no position in time"));
    }
    default:
      throw Error(QStringLiteral("location source failed"));
  }
}

}  // namespace lumenfold

#include "qt_position_provider.moc"
