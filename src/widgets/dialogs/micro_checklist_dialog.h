#pragma once

#include <qcoro/qcorotask.h>

#include <QVBoxLayout>

#include "state/notifications/in_app_alerts.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class AppState;

// A reminder's checklist: the tasks of the event that fell due, each with
// its subtasks, to tick off on the spot. Follows the model while open.
class MicroChecklistDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxContentWidth = 420;
  static constexpr int kSubtaskIndent = tokens::kSpace2xl;

  MicroChecklistDialog(QWidget* context, AppState& state, InAppAlert alert);

  const InAppAlert& alert() const { return alert_; }

 private:
  void rebuild();

  AppState& state_;
  InAppAlert alert_;
  QVBoxLayout* content_;
};

// Shows the checklist over `context` and completes once it is closed.
QCoro::Task<> showMicroChecklistDialog(QWidget* context, InAppAlert alert);

}  // namespace lumenfold
