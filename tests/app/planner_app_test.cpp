/*
 * Builds a whole PlannerApp and checks it from outside: the screens and dialogs it shows, its
 * theme and text scale, its return to the front and its teardown. A change goes in through the
 * settings controller, a resize or an emitted signal, and the result is read from the theme scope,
 * the application palette or the pixels of a grabbed picture. Tests on InstantAnimations run with
 * a duration factor of 0, while the plain tests that watch a fade step it by hand with
 * runTransition. The duration factor, the snack bar messenger and the default locale belong to the
 * whole process, so they are reset after use.
 */
#include "app/planner_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/planner_root.h"
#include "app/theme_transition.h"
#include "pages/shell/home_shell.h"
#include "pages/shell/root_shell.h"
#include "pages/shell/settings_button.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/links/deep_link_service.h"
#include "support/test_support.h"
#include "util/date_time.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/lumenfold_logo.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/snapshot.h"

using namespace lumenfold;

namespace {

// A seed other than kOpaqueBlack, so a theme made from it is coloured and can be told from the
// monochrome one.
constexpr Argb kPurple = 0xff6750a4;

// Owns one PlannerApp for the length of a scope. Leaving the scope destroys the window, which the
// last test relies on.
struct Root {
  SettingsController& settings() { return root->settings(); }
  // Shows a screen that holds one label.
  QLabel* showLabel() {
    // The label belongs to the screen and the screen to the root, so the returned pointer is good
    // until the next setScreen or the end of this Root.
    auto* screen = new QWidget;
    auto* label = new QLabel(QStringLiteral("Today"), screen);
    root->setScreen(screen);
    root->show();
    return label;
  }
  std::unique_ptr<PlannerApp> root = test::makePlannerRoot();
};

// Looks the animation up by object name; the result is null when the root has none, which
// runTransition checks before using it.
QVariantAnimation* themeTransition(PlannerApp& root) {
  return root.findChild<QVariantAnimation*>(QStringLiteral("themeTransition"));
}

// Runs the theme transition to its end, frame by frame as the animation
// timer would, calling `frame` after each.
void runTransition(PlannerApp& root, const std::function<void()>& frame = {}) {
  QVariantAnimation* transition = themeTransition(root);
  // A failed ASSERT leaves only this function, so the calling test carries on after it.
  ASSERT_TRUE(transition && root.transitionRunning());
  EXPECT_EQ(transition->duration(), 200);
  // Steps to 16, 32 and so on up to 192, which makes twelve calls of `frame`; the final step to
  // 200 has none. No events are processed in between, so the animation's own timer cannot move the
  // time as well.
  for (int at = 16; at < transition->duration(); at += 16) {
    transition->setCurrentTime(at);
    if (frame) frame();
  }
  // Reaching the full duration stops a QVariantAnimation at once, so its end can be checked
  // without waiting.
  transition->setCurrentTime(transition->duration());
  EXPECT_FALSE(root.transitionRunning());
}

// The constructor runs before the test body, and so before any Root is built. The destructor puts
// 1 back; without that, plain tests run later in the same process would find no transition to step
// through.
class InstantAnimations : public ::testing::Test {
 protected:
  InstantAnimations() { animation::setDurationFactor(0); }
  ~InstantAnimations() override { animation::setDurationFactor(1); }
};

// A small screen with a few themed things on it, to look at.
QWidget* sampleScreen() {
  auto* screen = new QWidget;
  auto* layout = new QVBoxLayout(screen);
  layout->addWidget(new LumenfoldLogo(72));
  layout->addWidget(new QLabel(QStringLiteral("Lumenfold")));
  layout->addWidget(new SettingsButton);
  auto* button = new QPushButton(QStringLiteral("Save"));
  button->setProperty("filled", true);
  layout->addWidget(button);
  // Takes up the spare height, so the widgets stay at the top and the bottom right corner, which
  // RendersInEachLook samples, shows bare background.
  layout->addStretch();
  return screen;
}

}  // namespace

TEST_F(InstantAnimations, PublishesTheLongLivedObjectsToTheScreen) {
  Root r;
  auto* screen = new QWidget;
  // The lookups below start from a child of the screen, so they succeed only if a scope is found
  // by way of the parents.
  auto* leaf = new QWidget(screen);
  r.root->setScreen(screen);
  EXPECT_EQ(r.root->windowTitle(), "Lumenfold");
  EXPECT_EQ(&AppScope::of(leaf), &r.root->appState());
  EXPECT_EQ(SettingsScope::maybeOf(leaf), &r.settings());
  EXPECT_EQ(ThemeScope::of(leaf), r.root->theme());

  // A new screen replaces the old one.
  QPointer<QWidget> old(screen);
  r.root->setScreen(new QWidget);
  // No events run between the two calls, so setScreen must delete the old screen itself; a
  // deleteLater would still leave the pointer set here.
  EXPECT_FALSE(old);
}

// A QWidget deletes its remaining children in its base destructor, after the members of the
// derived class are gone. A child left to that order could reach for a model that no longer
// exists, so the root has to delete its widgets earlier.
TEST(PlannerApp, ItsWidgetsGoBeforeTheObjectsTheyReach) {
  auto root = test::makePlannerRoot();
  QPointer<AppState> model(&root->appState());
  bool reachedFromChild = false;
  auto* child = new QWidget(root.get());
  // The signal comes from the child's destructor, and the QPointer reads null once the model is
  // destroyed, so the flag records which of the two went first.
  QObject::connect(child, &QObject::destroyed, [&] { reachedFromChild = model != nullptr; });
  root.reset();
  EXPECT_TRUE(reachedFromChild);
  EXPECT_TRUE(model.isNull());
}

TEST_F(InstantAnimations, ASnackBarFromADialogReachesTheWindowsOverlay) {
  Root r;
  r.root->show();
  QWidget* view = r.root->showScreen(ScreenKind::shell);
  QApplication::processEvents();
  // The dialog is a window of its own, yet the message must show in the main window. It is opened
  // with open(), which returns at once, so the test can act while the dialog is up.
  auto* dialog = new QDialog(view);
  dialog->setWindowModality(Qt::WindowModal);
  auto* field = new QLineEdit(dialog);
  dialog->open();

  copyLinkWithSnack(field, QStringLiteral("https://lumenfold.app/s/abc"));
  const SnackBarOverlay& overlay = r.root->snackBarOverlay();
  EXPECT_EQ(overlay.text(), QStringLiteral("Link copied"));
  EXPECT_TRUE(overlay.isVisible());
  EXPECT_EQ(overlay.window(), r.root.get());
  // Drawn over the screen in the theme's inverse surface.
  const QImage image = r.root->grab().toImage();
  test::saveSnapshot(image, QStringLiteral("root_snack_bar"));
  // The overlay's geometry is relative to its parent, so this point fits the window's picture only
  // while that parent starts at the window's top left corner.
  const QPoint inside = overlay.geometry().topLeft() + QPoint(8, 4);
  EXPECT_EQ(image.pixelColor(inside).rgb(),
            toQColor(r.root->theme().colors.inverseSurface).rgb());
  dialog->close();
  // The messenger is one instance for the process, so a message left in it would outlive this
  // window and reach later tests.
  SnackBarMessenger::instance().clear();
}

TEST_F(InstantAnimations, AnInvitationOrTemplateLinkOpensItsDialogInTheRunningWindow) {
  Root r;
  r.root->show();
  r.root->showScreen(ScreenKind::shell);
  // As start-up leaves a running window.
  r.root->buildGates();
  // Has a shape the dialog takes for a token: 28 characters, with - and _ among them. The word
  // "short" further down does not.
  const QString token = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz-_");
  // The same path is tried under the application's own scheme and under https with the share host;
  // both must lead to the same dialog.
  for (const QString& link : {QStringLiteral("lumenfold://i/") + token,
                              QStringLiteral("https://") + shareLinkHost() + QStringLiteral("/i/") + token}) {
    // Emitting the root's own signal stands in for a second start of the program handing over its
    // arguments.
    emit r.root->argumentsReceived({link});
    QApplication::processEvents();
    auto* dialog = r.root->findChild<QDialog*>(QStringLiteral("inviteReceiveDialog"));
    ASSERT_NE(dialog, nullptr) << link.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    // No account here: it only says how to sign in.
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("inviteTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Sign in to accept the invitation"));
    dialog->reject();
    QApplication::processEvents();
    // Deleted by hand, so that the next findChild by the same name cannot return this dialog
    // again.
    delete dialog;
  }
  // A token of another shape can join nothing: the dialog says so, even
  // without an account.
  emit r.root->argumentsReceived({QStringLiteral("lumenfold://i/short")});
  QApplication::processEvents();
  auto* dialog = r.root->findChild<QDialog*>(QStringLiteral("inviteReceiveDialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("inviteTitle"))->text(),
            QStringLiteral("Link unavailable"));
  dialog->reject();
  QApplication::processEvents();
  delete dialog;
  // So does a template link whose id is not one.
  emit r.root->argumentsReceived({QStringLiteral("lumenfold://t/garbage")});
  QApplication::processEvents();
  auto* templ = r.root->findChild<QDialog*>(QStringLiteral("publishedReceiveDialog"));
  ASSERT_NE(templ, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(templ->windowTitle(), QStringLiteral("Link unavailable"));
  templ->reject();
  QApplication::processEvents();
  delete templ;
}

TEST_F(InstantAnimations, AScreenFromTheFactoryFollowsTheTheme) {
  Root r;
  r.root->resize(1000, 700);
  r.root->show();
  auto* shell = qobject_cast<RootShell*>(r.root->showScreen(ScreenKind::shell));
  ASSERT_TRUE(shell);
  EXPECT_TRUE(r.root->isAncestorOf(shell));
  // The root starts dark, so each round is a real change, and the second light one checks the way
  // back from dark.
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::light}) {
    r.settings().setThemeMode(mode);
    QApplication::processEvents();
    const Theme& t = r.root->theme();
    const QImage image = r.root->grab().toImage();
    // The rail's ground and the line beside it.
    EXPECT_EQ(image.pixelColor(4, image.height() / 2).rgb(), t.color(t.colors.surface).rgb());
    // Columns count from 0, so the rail covers those up to kRailWidth - 1 and the line is in the
    // very next one.
    EXPECT_EQ(image.pixelColor(HomeShell::kRailWidth, image.height() / 2).rgb(),
              t.color(t.colors.outlineVariant).rgb());
    test::saveSnapshot(image, mode == ThemeMode::dark ? QStringLiteral("root_shell_dark")
                                                      : QStringLiteral("root_shell_light"));
  }
}

TEST(PlannerApp, AThemeChangeTakesHoldAtOnceAndFadesInOverThePictureOfTheLookBefore) {
  Root r;
  QLabel* label = r.showLabel();
  auto* button = new QPushButton(QStringLiteral("Save"), label->parentWidget());
  button->move(0, 40);
  // A child added to a parent that is already visible stays hidden until it is shown itself.
  button->show();
  QApplication::processEvents();
  // Counts how often a widget is told of a new palette or style. It returns false so that the
  // widget still handles the event.
  struct Restyles : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) ++count;
      return false;
    }
  } restyles;
  // Installed after the first events have run, so the styling done on first show is not counted.
  label->installEventFilter(&restyles);
  int published = 0;
  QObject::connect(&Scope<ThemeScope>::of(label), &ThemeScope::changed, [&] { ++published; });
  const Theme light = plannerTheme(kOpaqueBlack, Brightness::Light, false);

  r.settings().setThemeMode(ThemeMode::light);
  ASSERT_TRUE(r.root->transitionRunning());
  // Every widget carries the target from the first frame.
  EXPECT_EQ(r.root->theme(), light);
  EXPECT_EQ(ThemeScope::of(label), light);
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(published, 1);
  // Remembered here and compared at the end: restyling belongs to the start of a change, and the
  // frames of the fade must add none.
  const int atStart = restyles.count;
  EXPECT_GE(atStart, 1);

  // The fade is deleted when the transition ends, so it is held by a QPointer. A frame that finds
  // it gone too early records -1, which fails the opacity check.
  QPointer<ThemeCrossFade> fade = r.root->findChild<ThemeCrossFade*>();
  ASSERT_TRUE(fade);
  EXPECT_TRUE(fade->isVisible());
  EXPECT_EQ(fade->geometry(), r.root->rect());
  EXPECT_DOUBLE_EQ(fade->opacity(), 1);
  // Clicks go through it to the widgets below.
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  // The click is sent to the native window so that Qt picks the widget under the point. Sent to
  // the button directly, it would pass even with the fade catching the mouse.
  QTest::mouseClick(r.root->windowHandle(), Qt::LeftButton, {},
                    button->mapTo(r.root.get(), button->rect().center()));
  EXPECT_EQ(clicks, 1);

  std::vector<double> opacities;
  runTransition(*r.root, [&] { opacities.push_back(fade ? fade->opacity() : -1); });
  // Opacity falls in a straight line: step 0 is at 16 ms with 1 - 16/200 = 0.92, and step 11 is at
  // 192 ms with 0.04.
  for (size_t i = 0; i < opacities.size(); ++i)
    EXPECT_NEAR(opacities[i], 1 - (16.0 * (i + 1)) / 200, 1e-9) << "at " << 16 * (i + 1) << " ms";
  EXPECT_EQ(r.root->findChild<ThemeCrossFade*>(), nullptr);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(restyles.count, atStart);
}

TEST(PlannerApp, ThemeChangesTransitionOverTwoHundredMilliseconds) {
  Root r;
  r.root->resize(300, 200);
  r.root->show();
  QApplication::processEvents();
  // A copy, because the root's own theme is a different one after the next change.
  const Theme dark = r.root->theme();
  const Theme light = plannerTheme(kOpaqueBlack, Brightness::Light, false);
  // The surface in the corner, as the window shows it.
  const auto shown = [&] {
    const QImage image = r.root->grab().toImage();
    return image.pixelColor(image.width() - 2, image.height() - 2);
  };
  // Within the rounding of an 8-bit opacity.
  const auto expectSurface = [&](Argb surface, const std::string& when) {
    const QColor c = shown();
    EXPECT_NEAR(c.red(), redOf(surface), 3) << when;
    EXPECT_NEAR(c.green(), greenOf(surface), 3) << when;
    EXPECT_NEAR(c.blue(), blueOf(surface), 3) << when;
  };

  // On the way the window passes through what the blended theme would show.
  r.settings().setThemeMode(ThemeMode::light);
  EXPECT_TRUE(r.root->transitionRunning());
  expectSurface(dark.colors.surface, "at the start");
  runTransition(*r.root, [&] {
    // The old picture at opacity 1 - at/200 over the new look gives the same colour as blending
    // the two surfaces by at/200, which is what makes this comparison possible.
    const int at = themeTransition(*r.root)->currentTime();
    expectSurface(lerpArgb(dark.colors.surface, light.colors.surface, at / 200.0),
                  "at " + std::to_string(at) + " ms");
  });
  expectSurface(light.colors.surface, "at the end");

  // Turning back midway heads for the new target from where it stands.
  r.settings().setThemeMode(ThemeMode::dark);
  ASSERT_TRUE(r.root->transitionRunning());
  themeTransition(*r.root)->setCurrentTime(40);
  const QColor midway = shown();
  // The window is a fifth of the way from white to black at 40 of 200 ms: 255 * 0.8 = 204.
  EXPECT_NEAR(midway.red(), 204, 3);
  r.settings().setThemeMode(ThemeMode::light);
  // The new fade must start from a picture of the window as it stands, grey 204 included, and
  // cover it fully. Starting from the plain dark look would make it jump.
  EXPECT_EQ(shown(), midway) << "no jump back";
  EXPECT_EQ(r.root->findChildren<ThemeCrossFade*>().size(), 1);
  // The way back takes the full 200 ms again, although it starts midway; runTransition checks the
  // duration.
  runTransition(*r.root);
  expectSurface(light.colors.surface, "back at light");
  r.settings().setThemeMode(ThemeMode::dark);
  runTransition(*r.root);
  expectSurface(dark.colors.surface, "back at dark");

  // A resize ends a fade, whose pictures no longer fit; a hidden window
  // has nothing to fade from.
  r.settings().setThemeMode(ThemeMode::light);
  r.root->resize(320, 200);
  EXPECT_FALSE(r.root->transitionRunning());
  EXPECT_EQ(r.root->findChild<ThemeCrossFade*>(), nullptr);
  expectSurface(light.colors.surface, "resized");
  r.root->hide();
  r.settings().setThemeMode(ThemeMode::dark);
  // Without a fade the theme must still change, as the next line checks.
  EXPECT_FALSE(r.root->transitionRunning());
  EXPECT_EQ(r.root->theme(), dark);
}

TEST_F(InstantAnimations, FollowsThemeModeAccentAndTrueBlack) {
  Root r;
  const Theme darkMono = plannerTheme(kOpaqueBlack, Brightness::Dark, false);
  // No preference has been set yet, so this is the look the root starts with.
  EXPECT_EQ(r.root->theme(), darkMono);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(Qt::black));

  r.settings().setThemeMode(ThemeMode::light);
  EXPECT_EQ(r.root->theme(), plannerTheme(kOpaqueBlack, Brightness::Light, false));
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(Qt::white));

  r.settings().setThemeMode(ThemeMode::dark);
  r.settings().setSeed(kPurple);
  r.settings().setTrueBlackEnabled(true);
  // Read after all three setters. True black forces the surface to 0xff000000, while the primary
  // colour remains the one the purple seed gives.
  const Theme& t = r.root->theme();
  EXPECT_EQ(t.colors.surface, 0xff000000u);
  EXPECT_EQ(t.colors.primary, tonalSpotScheme(kPurple, Brightness::Dark).primary);
  EXPECT_EQ(qApp->palette().color(QPalette::Highlight), toQColor(t.colors.primary));

  r.settings().setThemeMode(ThemeMode::system);
  // The expected brightness is asked of the platform, as it differs between machines. The seed and
  // true black set above must survive the change of mode.
  EXPECT_EQ(r.root->theme(), plannerTheme(kPurple, platformBrightness(), true));
}

TEST_F(InstantAnimations, TheMobileLayoutDrawsTextSmaller) {
  Root r;
  QLabel* label = r.showLabel();
  QWidget* screen = label->parentWidget();
  EXPECT_EQ(r.root->screenTextScale(), 1.0);
  EXPECT_EQ(ThemeScope::of(screen).font(ThemeScope::of(screen).text.bodyLarge).pixelSize(), 16);

  // The root starts 900 wide at full scale; 500 is narrow enough for the mobile layout and 700
  // below is not.
  r.root->resize(500, 800);
  EXPECT_DOUBLE_EQ(r.root->screenTextScale(), 0.94);
  const Theme& mobile = ThemeScope::of(screen);
  EXPECT_DOUBLE_EQ(mobile.textScaler.factor, 0.94);
  EXPECT_EQ(mobile.font(mobile.text.headlineLarge).pixelSize(), 30);
  // The base size is 14, as the wide layout shows below: 14 * 0.94 = 13.16, which becomes 13.
  EXPECT_EQ(screen->font().pixelSize(), 13);
  EXPECT_EQ(label->font().pixelSize(), 13);
  EXPECT_EQ(r.root->theme().textScaler.factor, 0.94);
  // Only the text scale may differ from the target theme; the colours stay the same.
  EXPECT_EQ(r.root->theme().colors, r.root->targetTheme().colors);

  r.root->resize(700, 500);
  EXPECT_EQ(ThemeScope::of(screen).textScaler.factor, 1.0);
  EXPECT_EQ(label->font().pixelSize(), 14);
}

TEST_F(InstantAnimations, RendersInEachLook) {
  Root r;
  r.root->setScreen(sampleScreen());
  r.root->resize(360, 420);
  r.root->show();
  struct Look {
    const char* name;
    ThemeMode mode;
    Argb seed;
    bool trueBlack;
  };
  // Purple comes with true black first and without it next, so turning the setting off is checked
  // too.
  for (const Look& look : {Look{"root_dark_mono", ThemeMode::dark, kOpaqueBlack, false},
                           Look{"root_light_mono", ThemeMode::light, kOpaqueBlack, false},
                           Look{"root_dark_purple_true_black", ThemeMode::dark, kPurple, true},
                           Look{"root_dark_purple", ThemeMode::dark, kPurple, false},
                           Look{"root_light_purple", ThemeMode::light, kPurple, false}}) {
    r.settings().setThemeMode(look.mode);
    r.settings().setSeed(look.seed);
    r.settings().setTrueBlackEnabled(look.trueBlack);
    QApplication::processEvents();
    const QImage image = r.root->grab().toImage();
    test::saveSnapshot(image, QString::fromUtf8(look.name));
    // The background is the theme's surface.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2).rgb(),
              toQColor(r.root->theme().colors.surface).rgb())
        << look.name;
  }
}

TEST(PlannerApp, BackInFrontItRebasesTheEventTimesWhenTheZoneMovedAndEveryStateGoesToSync) {
  // Declared first and so undone last, after the clock and the root that depend on the zone.
  test::ScopedTimeZone zone("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 3, 6, 9));
  Root r;
  const AppState& app = r.root->appState();
  clock.set(DateTime::local(2026, 3, 30, 9));  // summer time now
  QSignalSpy handedOn(r.root.get(), &PlannerApp::lifecycleChanged);

  // Going away must be handed on as well, but the offset stays at one hour until the application
  // is active again.
  for (const Qt::ApplicationState away :
       {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
    emit qApp->applicationStateChanged(away);
    EXPECT_EQ(app.timeZoneOffset(), std::chrono::hours(1)) << "only on coming back: " << away;
  }
  // The sync hook sees the times already rebased.
  std::chrono::seconds offsetSeen{0};
  // Connected before the application becomes active, so it records the offset at the moment the
  // signal goes out. Reading it only afterwards could not show the order.
  QObject::connect(r.root.get(), &PlannerApp::lifecycleChanged,
                   [&] { offsetSeen = app.timeZoneOffset(); });
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(app.timeZoneOffset(), std::chrono::hours(2));
  EXPECT_EQ(offsetSeen, std::chrono::hours(2));

  // Three states of going away and one of coming back, each handed on once and in order.
  ASSERT_EQ(handedOn.count(), 4);
  const Qt::ApplicationState order[] = {Qt::ApplicationInactive, Qt::ApplicationHidden,
                                        Qt::ApplicationSuspended, Qt::ApplicationActive};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(handedOn.at(i).at(0).value<Qt::ApplicationState>(), order[i]);
  }
}

TEST(ThemeTransition, MovesEveryRoleLinearly) {
  // Half of 255 is 127.5, which rounds up to 128, or 0x80. The next line shows that alpha is
  // blended like the other channels.
  EXPECT_EQ(lerpArgb(0xff000000, 0xffffffff, 0.5), 0xff808080u);
  EXPECT_EQ(lerpArgb(0x00102030, 0xff102030, 1), 0xff102030u);
  const ColorScheme dark = monochromeScheme(Brightness::Dark);
  const ColorScheme light = monochromeScheme(Brightness::Light);
  EXPECT_EQ(lerpScheme(dark, light, 0), dark);
  EXPECT_EQ(lerpScheme(dark, light, 1), light);
  const ColorScheme half = lerpScheme(dark, light, 0.5);
  EXPECT_EQ(half.surface, 0xff808080u);
  EXPECT_EQ(half.surfaceTint, 0u);
  // Brightness has no middle value, so at 0.5 the target's is already taken.
  EXPECT_EQ(half.brightness, Brightness::Light);
}

// The root themes and localises the whole process while it lives; once it
// goes, widgets made after it look and read as they did before it came.
TEST_F(InstantAnimations, TheApplicationIsAsBeforeOnceTheRootGoes) {
  QApplication* app = qApp;
  const QString sheet = app->styleSheet();
  const QPalette palette = app->palette();
  const QFont font = app->font();
  // The root sets English, so the test starts from another language; from English it could not
  // tell whether the old locale came back.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  {
    // The inner block destroys the root before the comparisons below. The checks inside it prove
    // that there was something to undo.
    Root r;
    r.showLabel();
    r.settings().setThemeMode(ThemeMode::dark);
    EXPECT_NE(app->styleSheet(), sheet);
    EXPECT_EQ(QLocale().language(), QLocale::English);
  }
  EXPECT_EQ(app->styleSheet(), sheet);
  EXPECT_EQ(app->palette(), palette);
  EXPECT_EQ(app->font(), font);
  EXPECT_EQ(QLocale().language(), QLocale::French);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
