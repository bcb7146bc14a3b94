/*
 * Answers invitation queries from public fields and records what callers ask for, so a test can
 * drive widgets without any network. A test sets the fields first and then calls notify(), because
 * assigning a field emits nothing by itself.
 */
#pragma once

#include <QList>
#include <QPointer>
#include <optional>
#include <utility>

#include "widgets/kit/event_invites.h"

namespace lumenfold::test {

// The sharing service's event invitations, answering from fields.
class FakeEventInvites : public EventInvites {
 public:
  QList<EventInvite> pending;
  QList<EventInvite> arriving;
  bool inFlight = false;
  std::optional<QString> error;
  bool answerSucceeds = true;

  QList<std::pair<QString, bool>> answers;
  QStringList previewed;

  // Tells the listeners, as the service does after every change.
  void notify() { emit changed(); }
  // Counts connections rather than objects: one object connected twice counts as 2. receivers() is
  // protected in QObject, hence this public wrapper.
  int listeners() const { return receivers(SIGNAL(changed())); }

  QList<EventInvite> pendingEventInvites() const override { return pending; }
  QList<EventInvite> materializingEventInvites() const override { return arriving; }
  bool busy() const override { return inFlight; }
  std::optional<QString> errorText() const override { return error; }
  // Records the answer even when answerSucceeds is false, and leaves pending as it was.
  QCoro::Task<bool> answerShareInvite(QString shareId, bool accept) override {
    answers.append({shareId, accept});
    co_return answerSucceeds;
  }
  QCoro::Task<> showSharedEventPreview(QWidget*, QString shareId) override {
    previewed << shareId;
    co_return;
  }
};

}  // namespace lumenfold::test
