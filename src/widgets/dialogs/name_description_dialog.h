#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <optional>

namespace lumenfold {

struct NameAndNotes {
  QString name;
  QString notes;
  bool operator==(const NameAndNotes&) const = default;
};

// Asks for a name and optional notes; both come back trimmed. Create does
// nothing while the name is blank.
QCoro::Task<std::optional<NameAndNotes>> showNameDescriptionDialog(QWidget* context, QString title,
                                                                   QString initialName = {});

}  // namespace lumenfold
