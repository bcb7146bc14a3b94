/*
 * Exercises the profile switcher, its avatar and the sheet it opens, by clicking real widgets in a
 * window of the production root. Each test puts a switcher on screen with showSwitcher(), and most
 * then open the sheet, find its rows by object name, and go through a row's menu or a prompt.
 * Results are read both from the app state and from the widgets, as the two have to agree. The
 * sheet, menus and prompts are top-level windows, so the helpers look for them among the
 * application's top-level widgets, and the fixture closes them before it destroys the root.
 */
#include "pages/shell/user_switcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/planner_root.h"
#include "models/app_user.h"
#include "pages/shell/user_sheet.h"
#include "platform/cloud/in_process_cloud.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/sync/cloud_startup.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace lumenfold::test;
using detail::Avatar;
using detail::UserSheet;

namespace {

// The program's root over an empty profile store in a folder of its own,
// with a rail-like column holding the switcher.
class UserSwitcherTest : public ::testing::Test {
 protected:
  UserSwitcherTest() {
    animation::setDurationFactor(0);
    // Has to come before the root is built and loaded, so that the profile store lands in the
    // temporary folder and not in the data of whoever runs the tests.
    qputenv("APPDATA", dir_.path().toUtf8());
    root_ = makePlannerRoot();
    // Blocks until the store is loaded. An empty store yields one profile, "Me", which the tests
    // below start from.
    QCoro::waitFor(app().load());
  }
  ~UserSwitcherTest() override {
    // topLevelWidgets() returns a list of its own, so closing windows doesn't upset the loop.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(top) || qobject_cast<QMenu*>(top)) top->close();
    }
    // The sheet's coroutine ends on the next turn of the event loop.
    QApplication::processEvents();
    root_.reset();
    QApplication::processEvents();
    // processEvents() leaves deferred deletes alone, so widgets given to deleteLater() are deleted
    // here, before the next test looks through the top-level widgets.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qunsetenv("APPDATA");
    animation::setDurationFactor(1);
  }

  AppState& app() { return root_->appState(); }

  // May be called more than once in a test. Each call hands the root a new screen with a new
  // switcher, so work with the pointer from the latest call.
  UserSwitcher* showSwitcher(bool showName = false, QSize size = {900, 600}) {
    auto* screen = new QWidget;
    auto* rail = new QVBoxLayout(screen);
    rail->addWidget(new QLabel(QStringLiteral("Plan")), 0, Qt::AlignLeft);
    auto* switcher = new UserSwitcher(showName);
    rail->addWidget(switcher, 0, Qt::AlignLeft);
    rail->addWidget(new QLabel(QStringLiteral("Settings")), 0, Qt::AlignLeft);
    // Takes the spare height, so the widgets above stay together at the top.
    rail->addStretch(1);
    root_->setScreen(screen);
    root_->resize(size);
    root_->show();
    // Lets the layout and the show events run, so the switcher has its place before a test clicks
    // it.
    QApplication::processEvents();
    return switcher;
  }

  // Makes profiles after the first one, named in turn.
  void addProfiles(const QStringList& names) {
    // A profile made this way doesn't become current: "Me" stays so until a test switches.
    for (const QString& name : names) app().createUser(name);
  }

  // Looks for the sheet right after the click. A missing one is recorded as a failure but still
  // returned as null, so callers assert on the result before they use it.
  UserSheet* openSheet(UserSwitcher* switcher) {
    QTest::mouseClick(switcher, Qt::LeftButton);
    UserSheet* sheet = shownDialog<UserSheet>();
    EXPECT_NE(sheet, nullptr);
    return sheet;
  }

  // The dialog opened over the sheet, not the sheet itself.
  static QDialog* shownPrompt() {
    QDialog* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      // The sheet is a QDialog too and stays visible beneath its prompt, so it has to be ruled out
      // by type.
      if (dialog && dialog->isVisible() && !qobject_cast<UserSheet*>(dialog)) found = dialog;
    }
    return found;
  }

  // Answers the first visible row whose text is exactly the name, or null. The text is read
  // through a cast, so whatever bears the name userTile has to be a QAbstractButton.
  static QWidget* row(UserSheet* sheet, const QString& name) {
    for (QWidget* tile : sheet->findChildren<QWidget*>(QStringLiteral("userTile"))) {
      if (tile->isVisible() && qobject_cast<QAbstractButton*>(tile)->text() == name) return tile;
    }
    return nullptr;
  }

  static QStringList rowNames(UserSheet* sheet) {
    QList<QWidget*> tiles;
    for (QWidget* tile : sheet->findChildren<QWidget*>(QStringLiteral("userTile"))) {
      if (tile->isVisible()) tiles << tile;
    }
    // findChildren() follows the object tree, not the screen, so the rows are sorted from top to
    // bottom. y() is relative to the parent, so this order holds for rows that share one.
    std::sort(tiles.begin(), tiles.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList names;
    for (QWidget* tile : tiles) names << qobject_cast<QAbstractButton*>(tile)->text();
    return names;
  }

  // Opens a row's menu with a click and answers its entries.
  static QMenu* openMenu(QWidget* tile) {
    auto* button = tile->findChild<QToolButton*>(QStringLiteral("profileActions"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Profile actions"));
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = nullptr;
    // The menu is a window of its own, so it is looked for among the top-level widgets and not
    // under the row. Null is returned if none shows up.
    waitUntil([&] {
      menu = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) menu = m;
      }
      return menu != nullptr;
    });
    return menu;
  }

  static QStringList entries(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
  }

  static void choose(QMenu* menu, const QString& entry) {
    for (QAction* action : menu->actions()) {
      if (action->text() == entry) {
        // Clicks the middle of the entry, in the menu's own coordinates, so the choice takes the
        // same path as a user's and the menu closes by itself.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
      }
    }
    ADD_FAILURE() << "no entry " << entry.toStdString();
  }

  // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and
  // the calling test goes on.
  static void answerPrompt(const QString& typed, const char* button = "confirmButton") {
    QDialog* prompt = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
    if (auto* field = prompt->findChild<QLineEdit*>()) {
      // Clears the text a prompt opens with. Without this, typing "Ada" in the rename prompt could
      // give "MeAda". A prompt without a field just gets its button clicked.
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Backspace);
      QTest::keyClicks(field, typed);
    }
    QTest::mouseClick(prompt->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  }

  // Declared before root_, so the folder exists before the root and is removed after it.
  QTemporaryDir dir_;
  std::unique_ptr<PlannerApp> root_;
};

}  // namespace

TEST_F(UserSwitcherTest, AvatarShowsTheEmojiElseTheInitialElseAQuestionMark) {
  UserSwitcher* switcher = showSwitcher();
  const Theme& theme = root_->theme();
  // " ada " is trimmed and put in upper case, giving "A"; three spaces trim to nothing and give
  // "?" like the empty name. "ölaf" shows that this works beyond ASCII, and for "Bea" the emoji
  // wins over the "B".
  const struct {
    QString name;
    QString emoji;
    QString shown;
  } cases[] = {
      {QStringLiteral(" ada "), QString(), QStringLiteral("A")},
      {QString(), QString(), QStringLiteral("?")},
      {QStringLiteral("   "), QString(), QStringLiteral("?")},
      {QStringLiteral("ölaf"), QString(), QStringLiteral("Ö")},
      {QStringLiteral("Bea"), QStringLiteral("\U0001F98A"), QStringLiteral("\U0001F98A")},
  };
  auto* avatar = switcher->findChild<Avatar*>();
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->radius(), 14);
  for (const auto& c : cases) {
    // This is the live profile, not a copy, so the edits change the app state at once.
    // notifyUsers() then makes the switcher read them.
    const std::shared_ptr<AppUser> me = app().currentUser();
    me->name = c.name;
    me->avatarEmoji = c.emoji;
    app().notifyUsers();
    EXPECT_EQ(avatar->text(), c.shown) << c.name.toStdString();
    // The tooltip keeps the name as stored, spaces included; only the avatar trims it.
    EXPECT_EQ(switcher->toolTip(), QStringLiteral("Profile: ") + c.name);

    // A letter is drawn in the on-container colour; the emoji in colours
    // of its own, which only the colour emoji font gives.
    const QImage picture = avatar->grab().toImage();
    const QColor fill = theme.color(theme.colors.primaryContainer);
    const QColor ink = theme.color(theme.colors.onPrimaryContainer);
    bool inked = false;
    bool coloured = false;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor px = picture.pixelColor(x, y);
        // Smoothed edges blend ink and fill, so only pixels wholly inside the letter match
        // exactly. One is enough.
        inked |= px.rgb() == ink.rgb();
        // Counts opaque, strongly coloured pixels whose hue is well away from the fill's.
        // Saturation is tested before hue, as a grey pixel has no hue and reports -1.
        coloured |= px.alpha() == 255 && px.hsvSaturation() > 120 && px.rgb() != fill.rgb() &&
                    std::abs(px.hue() - fill.hue()) > 30;
      }
    }
    EXPECT_NE(picture.pixelColor(0, 0).rgb(), fill.rgb()) << "outside the circle";
    // Two rows below the top, in the middle, lies inside the circle but above the letter or emoji,
    // so the bare fill shows.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 2).rgb(), fill.rgb());
    if (c.emoji.isEmpty()) {
      EXPECT_TRUE(inked) << c.name.toStdString();
    } else {
      EXPECT_TRUE(coloured) << "the emoji is drawn in colour";
    }
  }
}

TEST_F(UserSwitcherTest, TakesNoSpaceUnderACloudSession) {
  CloudSession cloud(CloudClients::inProcess(std::make_shared<InProcessCloud>()), app());
  CloudSessionScope session(cloud);
  // Provided on the root before the switcher is built, so the switcher can find the session from
  // the start.
  Scope<CloudSessionScope>::provide(root_.get(), &session);
  UserSwitcher* switcher = showSwitcher();
  EXPECT_FALSE(switcher->isVisible());
  EXPECT_EQ(switcher->size(), QSize(0, 0));
  EXPECT_EQ(switcher->sizeHint(), QSize(0, 0));
  // Even an explicit show() must not bring it back.
  switcher->show();
  EXPECT_FALSE(switcher->isVisible());
  EXPECT_EQ(shownDialog<UserSheet>(), nullptr);
}

TEST_F(UserSwitcherTest, TheMenuOffersDeleteOnlyWhileTwoProfilesExist) {
  UserSwitcher* switcher = showSwitcher();
  UserSheet* sheet = openSheet(switcher);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(rowNames(sheet), QStringList{QStringLiteral("Me")});
  QMenu* menu = openMenu(row(sheet, QStringLiteral("Me")));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(entries(menu), QStringList{QStringLiteral("Rename")});
  // Closed so that the next openMenu() can't pick up this menu.
  menu->close();

  // Added while the sheet is open: the rows have to follow without reopening it.
  addProfiles({QStringLiteral("Bea")});
  EXPECT_EQ(rowNames(sheet), (QStringList{QStringLiteral("Me"), QStringLiteral("Bea")}));
  for (const QString& name : {QStringLiteral("Me"), QStringLiteral("Bea")}) {
    menu = openMenu(row(sheet, name));
    ASSERT_NE(menu, nullptr);
    // "Me" gets Delete as well, so the entry depends on how many profiles there are, not on which
    // row it is.
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Rename"), QStringLiteral("Delete")}));
    menu->close();
  }
}

TEST_F(UserSwitcherTest, OnlyTheCurrentRowCarriesTheCheckAndTappingItDoesNothing) {
  addProfiles({QStringLiteral("Bea")});
  UserSwitcher* switcher = showSwitcher();
  UserSheet* sheet = openSheet(switcher);
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(row(sheet, QStringLiteral("Me"))->findChild<QWidget*>(QStringLiteral("currentCheck")),
            nullptr);
  // findChild() finds hidden children too, so other rows have to lack the check altogether, not
  // just hide it.
  EXPECT_EQ(row(sheet, QStringLiteral("Bea"))->findChild<QWidget*>(QStringLiteral("currentCheck")),
            nullptr);

  QTest::mouseClick(row(sheet, QStringLiteral("Me")), Qt::LeftButton);
  // Gives a sheet that wrongly closes on this click the chance to do so before the next lines
  // look.
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(app().currentUser()->name, QStringLiteral("Me"));

  QTest::mouseClick(row(sheet, QStringLiteral("Bea")), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
  EXPECT_EQ(app().currentUser()->name, QStringLiteral("Bea"));
  EXPECT_EQ(switcher->toolTip(), QStringLiteral("Profile: Bea"));
}

TEST_F(UserSwitcherTest, AddingANamedProfileMakesItCurrentAndClosesTheSheet) {
  UserSwitcher* switcher = showSwitcher();
  UserSheet* sheet = openSheet(switcher);
  ASSERT_NE(sheet, nullptr);
  auto* add = sheet->findChild<QAbstractButton*>(QStringLiteral("addProfileRow"));

  // A blank name and a cancelled prompt add nothing and leave the sheet open.
  for (const char* button : {"confirmButton", "cancelButton"}) {
    QTest::mouseClick(add, Qt::LeftButton);
    answerPrompt(QStringLiteral("   "), button);
    // The sheet goes on after the prompt on a later turn of the event loop, so a wrongly added
    // profile would show up only after this.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible()) << button;
    EXPECT_EQ(app().users().users.size(), 1u) << button;
  }

  QTest::mouseClick(add, Qt::LeftButton);
  {
    QDialog* prompt = nullptr;
    // Finding the prompt doesn't use it up: answerPrompt() below finds the same one again.
    ASSERT_TRUE(waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("New profile"));
    EXPECT_EQ(prompt->findChild<QLineEdit*>()->placeholderText(), QStringLiteral("Name"));
  }
  answerPrompt(QStringLiteral(" Bea "));
  EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
  ASSERT_EQ(app().users().users.size(), 2u);
  // Typed as " Bea " and stored trimmed.
  EXPECT_EQ(app().currentUser()->name, QStringLiteral("Bea"));
  // An avatar without an emoji would show "B", so this also proves that a new profile is given an
  // emoji.
  EXPECT_EQ(switcher->findChild<Avatar*>()->text(), app().currentUser()->avatarEmoji);
}

TEST_F(UserSwitcherTest, RenamingKeepsTheSheetOpenAndRedrawsTheRow) {
  UserSwitcher* switcher = showSwitcher();
  UserSheet* sheet = openSheet(switcher);
  ASSERT_NE(sheet, nullptr);
  choose(openMenu(row(sheet, QStringLiteral("Me"))), QStringLiteral("Rename"));
  QDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Rename profile"));
  EXPECT_EQ(prompt->findChild<QLineEdit*>()->text(), QStringLiteral("Me"));
  answerPrompt(QStringLiteral("Ada"));
  // The row is redrawn some time after the click, so it is polled. Comparing the whole list also
  // rules out a leftover "Me" row.
  EXPECT_TRUE(waitUntil([&] { return rowNames(sheet) == QStringList{QStringLiteral("Ada")}; }));
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(switcher->toolTip(), QStringLiteral("Profile: Ada"));
}

TEST_F(UserSwitcherTest, DeletingTheCurrentProfileSelectsTheFirstRemaining) {
  addProfiles({QStringLiteral("Bea"), QStringLiteral("Cy")});
  // The list is Me, Bea, Cy, so index 2 makes Cy current. With the last one deleted, the first
  // remaining (Me) differs from its neighbour (Bea), and the test can tell the two apart.
  QCoro::waitFor(app().switchUser(app().users().users[2]->id));
  UserSwitcher* switcher = showSwitcher();
  UserSheet* sheet = openSheet(switcher);
  ASSERT_NE(sheet, nullptr);

  // Cancelled first, then confirmed.
  for (const char* button : {"cancelButton", "confirmButton"}) {
    choose(openMenu(row(sheet, QStringLiteral("Cy"))), QStringLiteral("Delete"));
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownPrompt()) != nullptr; }));
    EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Delete “Cy”?"));
    QStringList texts;
    for (QLabel* label : confirm->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "This permanently deletes this profile and all of its events, tasks, and habits on this "
        "device. This cannot be undone.")));
    EXPECT_EQ(buttonTexts(confirm),
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete")}));
    QTest::mouseClick(confirm->findChild<QPushButton*>(QString::fromLatin1(button)),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    // After a cancel nothing may have changed. The confirmed deletion is checked below the loop,
    // where it can be waited for.
    if (QByteArray(button) == "cancelButton") {
      EXPECT_EQ(app().users().users.size(), 3u);
      EXPECT_EQ(app().currentUser()->name, QStringLiteral("Cy"));
    }
  }
  EXPECT_TRUE(waitUntil([&] {
    return rowNames(sheet) == QStringList{QStringLiteral("Me"), QStringLiteral("Bea")};
  }));
  EXPECT_EQ(app().currentUser()->name, QStringLiteral("Me"));
  EXPECT_NE(row(sheet, QStringLiteral("Me"))->findChild<QWidget*>(QStringLiteral("currentCheck")),
            nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(switcher->toolTip(), QStringLiteral("Profile: Me"));
}

TEST_F(UserSwitcherTest, TheSheetLiesAlongTheWindowsBottomEdge) {
  addProfiles({QStringLiteral("Bea"), QStringLiteral("Cyrano de Bergerac the Younger")});
  // Gives the pictures an avatar with a letter beside those with an emoji. No notification is
  // needed, as the switchers are built afterwards.
  app().users().users[0]->avatarEmoji.clear();
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root_->settings().setThemeMode(mode);
    for (int width : {1280, 560}) {
      UserSwitcher* switcher = showSwitcher(false, {width, 800});
      // The variant that shows the name. It is added after the column's stretch, so it sits at the
      // foot of the screen.
      auto* wide = new UserSwitcher(true);
      switcher->parentWidget()->layout()->addWidget(wide);
      QApplication::processEvents();
      const QString name = QStringLiteral("user_switcher_%1_%2")
                               .arg(mode == ThemeMode::dark ? "dark" : "light")
                               .arg(width);
      saveSnapshot(root_->grab().toImage(), name);

      UserSheet* sheet = openSheet(switcher);
      ASSERT_NE(sheet, nullptr);
      QApplication::processEvents();
      const QRect window = root_->geometry();
      // Both are top-level windows, so both geometries are in screen coordinates and can be
      // compared directly.
      EXPECT_EQ(sheet->geometry().left(), window.left());
      EXPECT_EQ(sheet->geometry().width(), window.width());
      EXPECT_EQ(sheet->geometry().bottom(), window.bottom());
      // In a window 800 high the sheet may take at most 450.
      EXPECT_LE(sheet->height(), window.height() * 9 / 16);
      EXPECT_EQ(rowNames(sheet).size(), 3);

      QImage picture = root_->grab().toImage();
      {
        // Grabbing the root leaves out the sheet, a separate window, so it is painted on at its
        // offset from the window. The block ends the painter before the picture is saved.
        QPainter p(&picture);
        p.drawImage(sheet->geometry().topLeft() - window.topLeft(), sheet->grab().toImage());
      }
      saveSnapshot(picture, name + QStringLiteral("_sheet"));
      // It follows the window.
      root_->resize(width - 100, 700);
      QApplication::processEvents();
      EXPECT_EQ(sheet->geometry().width(), root_->geometry().width());
      EXPECT_EQ(sheet->geometry().bottom(), root_->geometry().bottom());

      QTest::keyClick(sheet, Qt::Key_Escape);
      // Waits until the sheet is gone, so the next round's openSheet() can't find this one.
      EXPECT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    }
  }
}
