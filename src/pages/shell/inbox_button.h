#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QToolButton>

#include "widgets/kit/tokens.h"

namespace lumenfold {

class InboxService;
class CloudSessionScope;

// The inbox icon of the chrome: a dot while something is unseen; a press
// marks everything seen, fetches the announcements and opens the inbox.
// Without a cloud session or a verified account it takes no space.
class InboxButton : public QToolButton {
  Q_OBJECT

 public:
  static constexpr int kDotDiameter = 8;
  static constexpr int kIconSize = tokens::kIconXl;

  explicit InboxButton(QWidget* parent = nullptr);

  bool dotShown() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void attach();
  void refresh();
  void press();

  QPointer<InboxService> inbox_;
  QPointer<CloudSessionScope> session_;
};

// The inbox: invitations answered in place, announcements, or "You're all
// caught up.". Completes when it closes.
QCoro::Task<> showInboxDialog(QWidget* context);

}  // namespace lumenfold
