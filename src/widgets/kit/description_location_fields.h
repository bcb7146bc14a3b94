#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <vector>

namespace lumenfold {

// The "Description" box (two to four lines), then `between` (the editor's
// estimate row) when given, then the one-line "Location" field, 12 pixels
// apart. The editor keeps owning the texts through the two fields it passes.
QWidget* descriptionLocationFields(QPlainTextEdit* description, QLineEdit* location,
                                   std::vector<QWidget*> between = {});

}  // namespace lumenfold
