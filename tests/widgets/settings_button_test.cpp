/*
 * Checks that the settings button's tooltip and badge follow the sync status source it finds
 * through the widgets above it. A Shell provides a theme on its root widget, and the tests that
 * need a session also provide the fake source there. Calling set() on the fake then announces a
 * change, and the button must have its new look by the time that call returns. The last test grabs
 * the painted widgets and looks for the badge and gear colours in the pixels.
 */
#include "pages/shell/settings_button.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "snapshot.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"

using namespace lumenfold;

namespace {

class FakeSyncStatus : public SyncStatusSource {
 public:
  bool ready = false;
  FirestoreSyncStatus status = FirestoreSyncStatus::Idle;

  bool accountReady() const override { return ready; }
  FirestoreSyncStatus syncStatus() const override { return status; }

  void set(bool isReady, FirestoreSyncStatus newStatus) {
    ready = isReady;
    status = newStatus;
    // Sent after both fields are written, so a listener that reads them back sees the new pair and
    // never half of it.
    emit changed();
  }
};

// A shell with a theme whose badge colours differ from each other.
struct Shell {
  QWidget root;
  ThemeScope themes{plannerTheme(0xff6750a4, Brightness::Light, false)};
  FakeSyncStatus sync;

  // Only the theme is provided here. Each test adds the sync source itself.
  Shell() { Scope<ThemeScope>::provide(&root, &themes); }
  const ColorScheme& colors() const { return themes.theme().colors; }
};

}  // namespace

TEST(SettingsButton, PlainWithoutACloudSession) {
  // This root provides neither theme nor sync source, and the button has to cope with that.
  QWidget root;
  auto* button = new SettingsButton(&root);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Settings"));
  EXPECT_FALSE(button->badgeColor());
  EXPECT_EQ(button->size(), QSize(40, 40));
}

TEST(SettingsButton, BadgeAndTooltipFollowTheSyncStatus) {
  Shell shell;
  Scope<SyncStatusSource>::provide(&shell.root, &shell.sync);
  auto* button = new SettingsButton(&shell.root);

  // A ready but idle session looks the same as none. The other three states differ in both text
  // and badge colour.
  const struct {
    FirestoreSyncStatus status;
    QString tooltip;
    std::optional<Argb> badge;
  } cases[] = {
      {FirestoreSyncStatus::Idle, QStringLiteral("Settings"), std::nullopt},
      {FirestoreSyncStatus::Syncing, QStringLiteral("Settings — Syncing…"), shell.colors().primary},
      {FirestoreSyncStatus::Degraded, QStringLiteral("Settings — Some shared content didn't sync"),
       shell.colors().tertiary},
      {FirestoreSyncStatus::Offline, QStringLiteral("Settings — Offline"), shell.colors().error},
  };
  for (const auto& c : cases) {
    shell.sync.set(true, c.status);
    EXPECT_EQ(button->toolTip(), c.tooltip);
    const auto badge = button->badgeColor();
    EXPECT_EQ(badge.has_value(), c.badge.has_value()) << c.tooltip.toStdString();
    // Presence is compared above; the colours are compared only when both sides have one, so an
    // absent badge is not dereferenced.
    if (badge && c.badge) {
      EXPECT_EQ(*badge, toQColor(*c.badge));
    }
  }
  // Signed out or unverified: never a badge.
  for (const auto& c : cases) {
    shell.sync.set(false, c.status);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Settings"));
    EXPECT_FALSE(button->badgeColor());
  }
}

TEST(SettingsButton, FindsTheSessionOnceItIsPlacedUnderIt) {
  Shell shell;
  Scope<SyncStatusSource>::provide(&shell.root, &shell.sync);
  // Set before the button exists, so the button has to read the current state when it is placed
  // and cannot rely on a later change signal.
  shell.sync.set(true, FirestoreSyncStatus::Offline);
  SettingsButton button;
  EXPECT_EQ(button.toolTip(), QStringLiteral("Settings"));
  button.setParent(&shell.root);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Settings — Offline"));
  button.setParent(nullptr);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Settings"));
  // A button that has left the tree must no longer react to the source it used to follow.
  shell.sync.set(true, FirestoreSyncStatus::Syncing);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Settings"));
}

TEST(SettingsButton, Renders) {
  Shell shell;
  Scope<SyncStatusSource>::provide(&shell.root, &shell.sync);
  auto* row = new QHBoxLayout(&shell.root);
  SettingsButton* buttons[4];
  for (auto*& b : buttons) {
    b = new SettingsButton(&shell.root);
    row->addWidget(b);
  }
  // Fills the root with the theme's own background, so the buttons are grabbed on the backdrop
  // they are meant for.
  shell.root.setAutoFillBackground(true);
  shell.root.setPalette(shell.themes.theme().palette());
  shell.sync.set(true, FirestoreSyncStatus::Offline);
  shell.root.adjustSize();
  const QImage picture = shell.root.grab().toImage();
  lumenfold::test::saveSnapshot(picture, QStringLiteral("settings_button_offline"));
  // The badge is drawn in the error colour at the icon's upper corner.
  const QPoint badgeCentre = buttons[0]->mapTo(&shell.root, QPoint(8 + 24 - 2, 8 + 2));
  // The icon box is 24 pixels wide and starts 8 pixels into the 40 pixel button. The point is
  // therefore (30, 10), 2 pixels inside the box's right and top edges.
  EXPECT_EQ(picture.pixelColor(badgeCentre).rgb(), toQColor(shell.colors().error).rgb());
  // The gear is drawn in the icon colour somewhere in the icon's box.
  bool inked = false;
  const QColor ink = toQColor(shell.colors().onSurfaceVariant);
  // One pixel of exactly the icon colour is enough and ends both loops. Blended pixels at the
  // edges of the drawing don't match, so the gear needs at least one fully covered pixel.
  for (int y = 8; y < 32 && !inked; ++y) {
    for (int x = 8; x < 32 && !inked; ++x) {
      inked = picture.pixelColor(buttons[0]->mapTo(&shell.root, QPoint(x, y))).rgb() == ink.rgb();
    }
  }
  EXPECT_TRUE(inked);
}
