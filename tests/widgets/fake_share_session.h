/*
 * Plays the sharing backend for dialog tests: lookups read the public fields, and each call that
 * would act on a share appends its id to a list the test can check. Nothing links the two sides,
 * so deleting or leaving a share does not remove it from shares.
 */
#pragma once

#include <QLabel>
#include <functional>
#include <map>

#include "widgets/kit/share_session.h"

namespace lumenfold::test {

// The sharing service as the dialog kit sees it, answering from fields.
class FakeShareSession : public ShareSession {
 public:
  std::optional<QString> account = QStringLiteral("me");
  std::optional<QString> error;
  std::map<QString, ShareHead> shares;
  bool deleteSucceeds = true;
  bool leaveSucceeds = true;
  // Runs inside every network call, e.g. to close the editor meanwhile.
  std::function<void()> duringCall;

  QStringList deleted;
  QStringList left;
  QStringList managed;

  std::optional<QString> uid() const override { return account; }
  std::optional<QString> shareErrorText() const override { return error; }
  std::optional<ShareHead> shareById(const QString& id) const override {
    // Uses find because operator[] is not const and would add an empty entry for an unknown id.
    const auto it = shares.find(id);
    if (it == shares.end()) return std::nullopt;
    return it->second;
  }
  QCoro::Task<bool> deleteShare(QString id) override {
    // The hook runs before the id is recorded, so code inside it does not yet see this id in the
    // list. An empty std::function throws when called, hence the check.
    if (duringCall) duringCall();
    deleted << id;
    co_return deleteSucceeds;
  }
  QCoro::Task<bool> leaveShare(QString id) override {
    if (duringCall) duringCall();
    left << id;
    co_return leaveSucceeds;
  }
  QCoro::Task<> showManageShareDialog(QWidget*, QString id) override {
    managed << id;
    co_return;
  }
  QWidget* createMemberAvatars(const QString& id, QWidget* parent) override {
    auto* avatars = new QLabel(QStringLiteral("avatars of ") + id, parent);
    avatars->setObjectName(QStringLiteral("memberAvatars"));
    return avatars;
  }
};

}  // namespace lumenfold::test
