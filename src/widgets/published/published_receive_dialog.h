#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "models/published_template.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

class QLayout;
class QVBoxLayout;

namespace lumenfold {

class AppState;

// One line on what a published payload holds, e.g. "4 goals · 9 tasks";
// a payload that cannot be read gives the kind's plain name.
QString publishedSummary(const QString& kind, const QString& payload);

// Grows or shrinks a shown dialog of fixed width to what its column now
// holds, wrapped lines included.
void fitDialogHeight(QDialog* dialog, QLayout* column);

// Fetches a published template and offers to take a copy of it.
class PublishedReceiveDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kLoadingHeight = 80;
  static constexpr int kWidth = tokens::kDialogWidth;

  PublishedReceiveDialog(QString id, QWidget* context);

  bool loading() const { return loading_; }
  bool importing() const { return importing_; }

 private:
  QCoro::Task<> fetch();
  void rebuild();
  void buildContent();
  // Runs one import as the user's one undo step, then closes and says how
  // it went on the snack bar.
  void runImport(const std::function<void(AppState&)>& action, const QString& message);
  QCoro::Task<> importProject(bool asTemplate, QString message, bool openAfter);

  QString id_;
  bool loading_ = true;
  bool importing_ = false;
  std::optional<PublishedTemplate> result_;
  QVBoxLayout* column_ = nullptr;
};

// Completes when the dialog closes; a tap outside closes it. An id of
// another shape than a published id is never read: the dialog says the
// link is unavailable.
QCoro::Task<> showPublishedReceiveDialog(QWidget* context, QString id);

}  // namespace lumenfold
