#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include "widgets/kit/scope.h"

class QWidget;

namespace lumenfold {

// An invitation to someone else's chapter.
struct ChapterInvite {
  QString shareId;
  QString name;
};

// The part of the sharing service the month view shows: invitations to
// chapters and the answers to them. The cloud services publish it as a
// scope while they run; without it the month view shows no invitations.
class ChapterInvites : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  static ChapterInvites* maybeOf(const QWidget* widget) {
    return Scope<ChapterInvites>::maybeOf(widget);
  }

  virtual QList<ChapterInvite> pendingChapterInvites() const = 0;
  // False when it failed.
  virtual QCoro::Task<bool> acceptInvite(QString shareId) = 0;
  virtual QCoro::Task<bool> declineInvite(QString shareId) = 0;

 signals:
  void changed();
};

}  // namespace lumenfold
