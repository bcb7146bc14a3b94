#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <memory>

#include "util/date_time.h"

class QWidget;

namespace lumenfold {

class Event;

// The event editor and the new-event dialog, handed down the widget tree
// by the program's root (or a test) instead of being reached through
// globals.
class EventEditors : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // Without editors a view offers nothing that would open one.
  virtual bool available() const { return true; }
  virtual void edit(QWidget* context, const std::shared_ptr<Event>& event) = 0;
  // The new-event dialog for a day; answers the event made, or none.
  virtual QCoro::Task<std::shared_ptr<Event>> create(QWidget* context, DateTime day) = 0;
};

// The editors above `context`, when there are any.
EventEditors* eventEditorsFor(const QWidget* context);
void openEventEditor(QWidget* context, const std::shared_ptr<Event>& event);

}  // namespace lumenfold
