/*
 * Asks for a file in a modal dialog, then writes text to it or reads its bytes. Both coroutines
 * set the dialog up, await it, check that it was accepted and still exists, and only then touch
 * the file. A file that cannot be opened ends a save with FileWriteError, but a pick with none.
 * FileDialogs just forwards to these functions, so a subclass can replace them.
 */
#include "widgets/kit/file_save_io.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "widgets/kit/modal.h"

namespace lumenfold {

std::optional<QString> fileExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot at the end counts as no extension: "a.tar.gz" gives "gz" and "notes." gives none.
  if (dot < 0 || dot == fileName.size() - 1) return std::nullopt;
  return fileName.mid(dot + 1);
}

QCoro::Task<void> saveTextFile(QWidget* parent, QString fileName, QString text) {
  DialogHandle<QFileDialog> dialog(new QFileDialog(parent, QStringLiteral("Export ") + fileName));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  const std::optional<QString> extension = fileExtension(fileName);
  dialog->setNameFilter(extension ? QStringLiteral("*.") + *extension : QStringLiteral("*"));
  dialog->selectFile(fileName);
  // Awaiting a named task keeps GCC 12 from destroying the call's
  // temporaries twice.
  auto shown = runModal(dialog.get());
  const std::optional<int> result = co_await shown;
  // The handle is tested after the wait because the dialog can go while the coroutine is
  // suspended, for instance along with its parent.
  if (!result || *result != QDialog::Accepted || !dialog) co_return;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) co_return;

  QFile file(chosen.first());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileWriteError(file.errorString());
  }
  const QByteArray bytes = text.toUtf8();
  // The count is compared in bytes, since UTF-8 can be longer than the text. Flushing here brings
  // out errors of the buffered write while they can still be thrown.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    throw FileWriteError(file.errorString());
  }
}

QCoro::Task<std::optional<PickedFile>> pickFileToOpen(QWidget* context, QStringList extensions,
                                                      QString objectName) {
  DialogHandle<QFileDialog> dialog(new QFileDialog(context));
  dialog->setObjectName(objectName);
  // Qt's own dialog, the same on every platform and drivable in tests.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  // Patterns parted by spaces form a single filter: "ics" and "csv" become "*.ics *.csv", shown
  // together.
  dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
  QCoro::Task<std::optional<int>> shown = runModal(dialog.get());
  const std::optional<int> result = co_await shown;
  if (!result || *result != QDialog::Accepted || !dialog) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) co_return std::nullopt;
  QFile file(chosen.first());
  if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
  co_return PickedFile{QFileInfo(file).fileName(), file.readAll()};
}

QCoro::Task<std::optional<PickedFile>> FileDialogs::pickToOpen(QWidget* context,
                                                               QStringList extensions) {
  return pickFileToOpen(context, std::move(extensions));
}

QCoro::Task<> FileDialogs::saveText(QWidget* context, QString fileName, QString text) {
  return saveTextFile(context, std::move(fileName), std::move(text));
}

}  // namespace lumenfold
