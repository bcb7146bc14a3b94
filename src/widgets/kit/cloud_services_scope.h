#pragma once

#include <QObject>

#include "widgets/kit/scope.h"

namespace lumenfold {

class ChapterSharing;
class ShareSession;
class EventSharing;
class TaskSharing;

// The signed-in cloud services the editors reach, published only while an
// account with a verified e-mail address is signed in.
class CloudServicesScope : public QObject {
  Q_OBJECT

 public:
  CloudServicesScope(ShareSession* shares, TaskSharing* tasks, EventSharing* events = nullptr,
                     ChapterSharing* chapters = nullptr, QObject* parent = nullptr)
      : QObject(parent), shares_(shares), tasks_(tasks), events_(events), chapters_(chapters) {}

  ShareSession* shares() const { return shares_; }
  TaskSharing* taskSharing() const { return tasks_; }
  EventSharing* eventSharing() const { return events_; }
  ChapterSharing* chapterSharing() const { return chapters_; }

  static CloudServicesScope* maybeOf(const QWidget* widget) {
    return Scope<CloudServicesScope>::maybeOf(widget);
  }

 private:
  ShareSession* shares_;
  TaskSharing* tasks_;
  EventSharing* events_;
  ChapterSharing* chapters_;
};

}  // namespace lumenfold
