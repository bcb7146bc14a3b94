#pragma once

#include <QObject>
#include <functional>

#include "widgets/kit/scope.h"

namespace lumenfold {

class CloudSession;
class SharesService;

// Published above the screens whenever the cloud side is built; it carries
// the bundle of cloud services. Views that only make sense without one (the
// local profile switcher) look for it, the sharing views take its sharing
// service, and views that need a verified account ask `signedInOf` or
// `accountReady`.
class CloudSessionScope : public QObject {
  Q_OBJECT

 public:
  explicit CloudSessionScope(CloudSession& session, QObject* parent = nullptr);
  // Sharing alone, without the rest of the bundle.
  CloudSessionScope(SharesService& shares, std::function<bool()> accountReady,
                    QObject* parent = nullptr);

  // None when the scope carries sharing alone.
  CloudSession* session() const { return session_; }
  SharesService& shares() const { return shares_; }
  // Whether an account is signed in with a verified address.
  bool accountReady() const { return accountReady_(); }

  static CloudSessionScope* maybeOf(const QWidget* widget) {
    return Scope<CloudSessionScope>::maybeOf(widget);
  }
  // The bundle of the nearest scope, none without one.
  static CloudSession* sessionOf(const QWidget* widget) {
    CloudSessionScope* scope = maybeOf(widget);
    return scope ? scope->session() : nullptr;
  }
  // The bundle only while its account is signed in with a verified address.
  static CloudSession* signedInOf(const QWidget* widget);

 private:
  // The session owns the scope, so it outlives it.
  CloudSession* session_ = nullptr;
  SharesService& shares_;
  std::function<bool()> accountReady_;
};

}  // namespace lumenfold
