#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "state/exchange/exchange_file.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

class QCheckBox;

namespace lumenfold {

struct ImportTagsAnswer {
  // None keeps every tag of the file.
  std::optional<QSet<QString>> keptIds;
};

// The modes and labels a file brings, each ticked; what the user unticks
// is left out of the import.
class ImportTagsDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = tokens::kDialogWidthSm;
  static constexpr int kListHeight = 220;

  ImportTagsDialog(std::vector<exchange::TagDef> definitions, QWidget* context);

  QCheckBox* checkBox(const QString& id) const;
  // No live local tag of its kind has its name, ignoring case.
  bool isNew(const QString& id) const;
  ImportTagsAnswer answer() const;

 private:
  std::vector<exchange::TagDef> definitions_;
  QSet<QString> unticked_;
  QSet<QString> fresh_;
};

// None when cancelled or dismissed: the import stops.
QCoro::Task<std::optional<ImportTagsAnswer>> showImportTagsDialog(
    QWidget* context, std::vector<exchange::TagDef> definitions);

}  // namespace lumenfold
