/*
 * Checks how a suggested file name becomes a dialog filter and how text reaches the disk. The
 * saving tests start the coroutine, operate the file dialog it opens, and only then await the
 * task, since it cannot finish while the dialog is open.
 */
#include "widgets/kit/file_save_io.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "dialog_test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;

// Only the last dot counts, so Work.plan.ics gives ics. A dot with nothing after it gives no
// extension, the same as no dot at all.
TEST(FileSaveIo, ExtensionIsWhatFollowsTheLastDot) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"tasks.lumenlist", QStringLiteral("lumenlist")},
      {"Work.plan.ics", QStringLiteral("ics")},
      {"calendar", std::nullopt},
      {"trailing.", std::nullopt},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(fileExtension(name), expected) << name.toStdString();
}

TEST(FileSaveIo, WritesTheTextAsUtf8WhereTheUserChose) {
  TestWindow window;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mine.lumenlist"));
  const QString text = QStringLiteral("{\"name\": \"Café — plan\"}\n");
  auto task = saveTextFile(&window, QStringLiteral("tasks.lumenlist"), text);
  auto* dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Export tasks.lumenlist");
  EXPECT_EQ(dialog->nameFilters(), QStringList{"*.lumenlist"});
  dialog->selectFile(path);
  // accept() is protected in QFileDialog, so it is invoked by name as a slot.
  QMetaObject::invokeMethod(dialog, "accept");
  await(task);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Compares raw bytes, so a byte order mark or another encoding of é would fail.
  EXPECT_EQ(written.readAll(), text.toUtf8());
}

TEST(FileSaveIo, ANameWithoutADotOffersAnyFileAndCancellingWritesNothing) {
  TestWindow window;
  QTemporaryDir dir;
  auto task = saveTextFile(&window, QStringLiteral("calendar"), QStringLiteral("x"));
  auto* dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"*"});
  // Points the dialog at an empty directory, so that a file written there despite the cancel would
  // show up.
  dialog->setDirectory(dir.path());
  dialog->reject();
  await(task);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
