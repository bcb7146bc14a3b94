#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "util/date_time.h"
#include "widgets/kit/scope.h"

class QWidget;

namespace lumenfold {

// When an invited event takes place: its local start and length.
struct EventInviteSlot {
  DateTime start;
  int minutes = 60;
};

// An invitation to someone else's event.
struct EventInvite {
  QString shareId;
  QString name;
  // None when the invitation's start is missing or unreadable.
  std::optional<EventInviteSlot> slot;
};

// The part of the sharing service the schedule shows: invitations to
// events and the answers to them. The cloud services publish it as a scope
// while they run; without it the schedule shows no invitations.
class EventInvites : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  static EventInvites* maybeOf(const QWidget* widget) {
    return Scope<EventInvites>::maybeOf(widget);
  }

  // Invitations waiting for an answer.
  virtual QList<EventInvite> pendingEventInvites() const = 0;
  // Accepted invitations whose event has not arrived in the local store.
  virtual QList<EventInvite> materializingEventInvites() const = 0;
  // True while the service has an operation in flight.
  virtual bool busy() const = 0;
  // The error text the service's last failed operation left.
  virtual std::optional<QString> errorText() const = 0;
  // Accepts (true) or declines the invitation; false when it failed.
  virtual QCoro::Task<bool> answerShareInvite(QString shareId, bool accept) = 0;
  // Completes when the invitation's preview closes.
  virtual QCoro::Task<> showSharedEventPreview(QWidget* context, QString shareId) = 0;

 signals:
  void changed();
};

}  // namespace lumenfold
