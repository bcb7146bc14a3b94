/*
 * Checks how widgets find shared objects published on an ancestor, and how window size decides
 * between the mobile and the desktop layout. A scope lookup starts at the widget itself, goes up
 * through its parents, past dialog windows, and stops at the nearest match. The layout lookup also
 * goes upward but ends at the window, and reads as desktop when nothing is installed there.
 * Publishing leaves ownership with the test, so some cases cover what is found once an object or
 * its host has gone.
 */
#include "widgets/kit/scope.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "widgets/kit/layout_scope.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;

namespace {

// The types here are declared in a source file, so their Q_OBJECT code comes from the
// scope_test.moc include at the end; without it the test would not link.
class Model : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

class SpecialModel : public Model {
  Q_OBJECT
 public:
  using Model::Model;
};

class Other : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

}  // namespace

TEST(Scope, FindsTheNearestObjectUpTheTreeAndThroughDialogs) {
  Model published;
  Model* model = &published;
  QWidget root;
  Scope<Model>::provide(&root, model);
  auto* page = new QWidget(&root);
  auto* leaf = new QWidget(page);
  EXPECT_EQ(Scope<Model>::maybeOf(leaf), model);
  EXPECT_EQ(&Scope<Model>::of(leaf), model);
  EXPECT_EQ(Scope<Other>::maybeOf(leaf), nullptr);

  // A nearer host wins, and a derived type answers for its base.
  SpecialModel nearer;
  Scope<Model>::provide(page, &nearer);
  EXPECT_EQ(Scope<Model>::maybeOf(leaf), &nearer);
  EXPECT_EQ(Scope<SpecialModel>::maybeOf(leaf), &nearer);
  EXPECT_EQ(Scope<Model>::maybeOf(&root), model);
  scope::withdraw(page, &nearer);
  EXPECT_EQ(Scope<Model>::maybeOf(leaf), model);

  // A dialog opened from the leaf sees what the leaf sees.
  auto* dialog = new QDialog(leaf);
  auto* field = new QWidget(dialog);
  EXPECT_EQ(Scope<Model>::maybeOf(field), model);

  QWidget loose;
  EXPECT_EQ(Scope<Model>::maybeOf(&loose), nullptr);
}

TEST(Scope, AnObjectGoneFromItsHostIsNotFound) {
  QWidget host;
  auto* child = new QWidget(&host);
  {
    // It is destroyed at the end of the block without being withdrawn; the later lookup must give
    // null, not a dangling pointer.
    Model shortLived;
    Scope<Model>::provide(&host, &shortLived);
    EXPECT_EQ(Scope<Model>::maybeOf(child), &shortLived);
  }
  EXPECT_EQ(Scope<Model>::maybeOf(child), nullptr);
}

// Hosts are found by the host itself, not among its children: a host that
// goes takes what it published along, a widget moved to another host sees
// that host's objects, and a host with a crowd of children still answers.
TEST(Scope, AHostThatGoesOrAWidgetThatMovesSeesOnlyItsNewAncestors) {
  Model first;
  Model second;
  QWidget stays;
  Scope<Model>::provide(&stays, &second);
  auto* leaf = new QWidget(&stays);
  for (int i = 0; i < 500; ++i) new QWidget(&stays);
  {
    QWidget host;
    Scope<Model>::provide(&host, &first);
    Scope<Model>::provide(&host, &first);
    leaf->setParent(&host);
    EXPECT_EQ(Scope<Model>::maybeOf(leaf), &first);
    // leaf has to leave before the block ends, because a QWidget deletes its children and host
    // goes with the block.
    leaf->setParent(&stays);
    EXPECT_EQ(Scope<Model>::maybeOf(leaf), &second);
  }
  // Widgets made where the host was find nothing of it.
  for (int i = 0; i < 20; ++i) {
    QWidget loose;
    EXPECT_EQ(Scope<Model>::maybeOf(&loose), nullptr);
  }
  EXPECT_EQ(Scope<Model>::maybeOf(leaf), &second);
}

TEST(ScopeDeathTest, AMissingScopeStopsTheProgramInEveryBuildType) {
  // Runs the death checks in a newly started copy of the test program instead of a bare fork,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QWidget loose;
  auto* leaf = new QWidget(&loose);
  EXPECT_DEATH(Scope<Model>::of(leaf), "No .*Model above this QWidget");
  EXPECT_DEATH(ThemeScope::of(leaf), "No lumenfold::ThemeScope above");
}

// Below 600 px of width the answer is mobile whatever the height. From 600 on, the cases fit a
// limit at nine tenths of the height: 900 by 1000 is exactly 0.9 and desktop, 900 by 1001 falls
// just under and is mobile. A height of zero does not make a wide window mobile.
TEST(LayoutScope, ProbeByWindowSize) {
  const struct {
    QSizeF size;
    bool mobile;
  } cases[] = {
      {{599, 400}, true},  {{599, 2000}, true},  {{599, 0}, true},   {{600, 700}, true},
      {{600, 660}, false}, {{600, 0}, false},    {{1200, 0}, false}, {{900, 1000}, false},
      {{900, 1001}, true}, {{1400, 900}, false}, {{0, 0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutScope::probe(c.size), c.mobile) << c.size.width() << " x " << c.size.height();
  }
  QWidget window;
  window.resize(500, 800);
  auto* inner = new QWidget(&window);
  inner->resize(10, 10);
  EXPECT_TRUE(LayoutScope::probe(inner));
}

TEST(LayoutScope, OfAnswersTheNearestScopeInTheSameWindow) {
  QWidget shell;
  auto* page = new QWidget(&shell);
  EXPECT_FALSE(LayoutScope::of(page));
  LayoutScope::install(&shell, true);
  EXPECT_TRUE(LayoutScope::of(page));

  // A dialog above the shell reads desktop; a page that installs its own
  // scope reads that.
  auto* dialog = new QDialog(page);
  EXPECT_FALSE(LayoutScope::of(dialog));
  auto* fullScreen = new QDialog(page);
  LayoutScope::install(fullScreen, true);
  EXPECT_TRUE(LayoutScope::of(new QWidget(fullScreen)));
}

TEST(LayoutScope, AProbingScopeNotifiesOnlyWhenTheAnswerChanges) {
  QWidget window;
  window.resize(1000, 700);
  LayoutScope* layout = LayoutScope::installProbing(&window);
  EXPECT_FALSE(layout->isMobile());
  // The spy starts after the first answer, so it counts changes: 900 by 700 is still desktop, 500
  // wide makes the first, 550 adds none and 700 by 500 makes the second.
  QSignalSpy spy(layout, &LayoutScope::mobileChanged);
  // Shown first because Qt holds back the resize events of a hidden widget.
  window.show();

  window.resize(900, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
  window.resize(500, 700);
  QCoreApplication::processEvents();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.at(0).at(0).toBool());
  window.resize(550, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 1);
  window.resize(700, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(LayoutScope::of(&window));
}

TEST(LayoutScope, TrackpadsAreLeftOutOfTheDragDevices) {
  EXPECT_FALSE(kTouchPlatform);
  EXPECT_FALSE(isNonTrackpadDevice(QInputDevice::DeviceType::TouchPad));
  for (auto type : {QInputDevice::DeviceType::Mouse, QInputDevice::DeviceType::TouchScreen,
                    QInputDevice::DeviceType::Stylus, QInputDevice::DeviceType::Unknown}) {
    EXPECT_TRUE(isNonTrackpadDevice(type));
  }
  EXPECT_TRUE(isNonTrackpadDevice(QPointingDevice::primaryPointingDevice()));
  EXPECT_FALSE(isNonTrackpadDevice(nullptr));
}

#include "scope_test.moc"
