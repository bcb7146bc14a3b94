#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "util/error.h"

class QWidget;

namespace lumenfold {

// The chosen file could not be written; the message says why.
class FileWriteError : public Error {
 public:
  using Error::Error;
};

// The text after the last "." of a file name; none without a dot or when
// nothing follows it.
std::optional<QString> fileExtension(const QString& fileName);

// Asks where to save an exported text with the desktop's save dialog and
// writes it there as UTF-8, replacing what the file held. Cancelling writes
// nothing; a failed write ends the task with FileWriteError.
QCoro::Task<void> saveTextFile(QWidget* parent, QString fileName, QString text);

}  // namespace lumenfold
