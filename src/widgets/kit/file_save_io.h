#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "util/error.h"
#include "widgets/kit/scope.h"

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

// A file the user picked: its name and bytes.
struct PickedFile {
  QString name;
  QByteArray bytes;
};

// Asks for one existing file with one of the extensions (no dots) in Qt's
// own open dialog; none when nothing was picked or it cannot be read.
QCoro::Task<std::optional<PickedFile>> pickFileToOpen(QWidget* context, QStringList extensions,
                                                      QString objectName = {});

// The desktop's file dialogs as one object the root publishes, so a test
// can publish its own that hands over files and keeps what is written.
class FileDialogs : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual QCoro::Task<std::optional<PickedFile>> pickToOpen(QWidget* context,
                                                            QStringList extensions);
  virtual QCoro::Task<> saveText(QWidget* context, QString fileName, QString text);
};

using FileDialogsScope = Scope<FileDialogs>;

}  // namespace lumenfold
