#pragma once

#include <QObject>

#include "widgets/scope.h"

namespace lumenfold {

class ShareSession;
class EventSharing;
class TaskSharing;

// The signed-in cloud services the editors reach, published only while an
// account with a verified e-mail address is signed in.
class CloudServicesScope : public QObject {
  Q_OBJECT

 public:
  CloudServicesScope(ShareSession* shares, TaskSharing* tasks, EventSharing* events = nullptr,
                     QObject* parent = nullptr)
      : QObject(parent), shares_(shares), tasks_(tasks), events_(events) {}

  ShareSession* shares() const { return shares_; }
  TaskSharing* taskSharing() const { return tasks_; }
  EventSharing* eventSharing() const { return events_; }

  static CloudServicesScope* maybeOf(const QWidget* widget) {
    return Scope<CloudServicesScope>::maybeOf(widget);
  }

 private:
  ShareSession* shares_;
  TaskSharing* tasks_;
  EventSharing* events_;
};

}  // namespace lumenfold
