/*
 * Shows and edits the user's sharing preferences by redrawing the whole section from the profile
 * service. User actions start a task on the service and don't wait to update the widgets
 * themselves; the service's changed signal, or a theme change, runs rebuild, which discards the
 * old rows and makes new ones. Two things outlive a rebuild: the email field, which is lifted out
 * of its row first, and the cache of friend labels. Labels not yet cached are fetched
 * asynchronously, and each arrival queues another rebuild.
 */
#include "pages/settings/sharing_privacy_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/settings/settings_kit.h"
#include "state/sync/profile_service.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/segment_style.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/member_avatar.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {
SharingPrivacySection::SharingPrivacySection(ProfileService& profile, QWidget* parent)
    : QWidget(parent), profile_(&profile) {
  setObjectName(QStringLiteral("sharingPrivacySection"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  // Made once here and not in rebuild, so its Return connection is made once too.
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("friendEmail"));
  field_->setPlaceholderText(QStringLiteral("Add a friend by email"));
  field_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  connect(field_, &QLineEdit::returnPressed, this, &SharingPrivacySection::addFriend);
  connect(&profile, &ProfileService::changed, this, &SharingPrivacySection::rebuild);
  // Icon pixmaps and style sheets are baked with the colours of the moment, so a new theme needs a
  // full rebuild.
  retintOnThemeChange(this, [this] { rebuild(); });
  rebuild();
}

void SharingPrivacySection::rebuild() {
  if (!profile_) return;
  ProfileService& profile = *profile_;
  // The field keeps its text and focus across rebuilds.
  if (addRow_) addRow_->removeWidget(field_);
  // Everything left in the column is disposable at this point. The field must already be out of
  // its row, or it would be cleared along with the rest.
  clearLayout(column_);
  const Theme& t = sharingTheme(this);
  // Read once per pass, so all controls agree: while a save runs, the segments, switch and Add
  // button are disabled and the chips get no remove button.
  const bool busy = profile.saving();
  column_->addWidget(sharingHeading(QStringLiteral("Sharing privacy")));

  auto* policyRow = new QHBoxLayout;
  policyRow->addWidget(dialogBody(QStringLiteral("Who can invite you")), 1);
  QToolButton* everyone = choiceSegment(QStringLiteral("Everyone"), QString(), nullptr);
  everyone->setObjectName(QStringLiteral("policyEveryone"));
  QToolButton* friends = choiceSegment(QStringLiteral("Friends"), QString(), nullptr);
  friends->setObjectName(QStringLiteral("policyFriends"));
  // Any policy value other than "friends", an empty one included, is shown as Everyone.
  const bool friendsOnly = profile.invitePolicy() == u"friends";
  everyone->setChecked(!friendsOnly);
  friends->setChecked(friendsOnly);
  styleSegments({everyone, friends}, {}, t, tokens::kSegmentHeight);
  for (QToolButton* segment : {everyone, friends}) {
    segment->setEnabled(!busy);
    policyRow->addWidget(segment);
  }
  connect(everyone, &QToolButton::clicked, this, [this] {
    // The task is started and its handle dropped; a QCoro task runs on without it. The segments
    // are drawn again from the service's own state when it reports a change.
    if (profile_) [[maybe_unused]] auto run = profile_->setInvitePolicy(QStringLiteral("everyone"));
  });
  connect(friends, &QToolButton::clicked, this, [this] {
    if (profile_) [[maybe_unused]] auto run = profile_->setInvitePolicy(QStringLiteral("friends"));
  });
  column_->addLayout(policyRow);
  QLabel* policyNote = mutedLine(
      friendsOnly ? QStringLiteral("Only accounts on your friends list can share projects with you.")
                  : QStringLiteral("Anyone who knows your email can send you an invitation (you still "
                                   "accept or decline each one)."));
  policyNote->setObjectName(QStringLiteral("policyNote"));
  column_->addWidget(policyNote);

  auto* mailRow = new QHBoxLayout;
  mailRow->addWidget(dialogBody(QStringLiteral("Email me when I'm invited")), 1);
  auto* mail = new ToggleSwitch;
  mail->setObjectName(QStringLiteral("emailInvitesSwitch"));
  // Set before the connection below, so that showing the stored value can't be taken for a user's
  // choice and saved again.
  mail->setChecked(profile.emailInvites());
  mail->setEnabled(!busy);
  connect(mail, &ToggleSwitch::toggled, this, [this](bool on) {
    if (profile_) [[maybe_unused]] auto run = profile_->setEmailInvites(on);
  });
  mailRow->addWidget(mail);
  column_->addLayout(mailRow);
  column_->addWidget(mutedLine(QStringLiteral(
      "A short email when someone invites you to a project, task, or event. Invitations always "
      "appear in your Inbox either way.")));

  // With no friends the chip area is left out entirely, which avoids an empty gap in the column.
  if (!profile.friendUids().isEmpty()) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("friendChips"));
    auto* flow = new FlowLayout(chips, tokens::kChipGap);
    const QColor ink = t.color(t.colors.onSurfaceVariant);
    for (const QString& uid : profile.friendUids()) {
      auto* chip = new QWidget;
      chip->setObjectName(QStringLiteral("friendChip"));
      chip->setProperty("uid", uid);
      auto* row = new QHBoxLayout(chip);
      row->setContentsMargins(8, 2, 4, 2);
      row->setSpacing(4);
      auto* icon = new QLabel;
      icon->setPixmap(
          glyphIcon(Glyph::person, ink, tokens::kIconSm).pixmap(tokens::kIconSm, tokens::kIconSm));
      row->addWidget(icon);
      // An ellipsis stands in until the label is known. The fetch below ends in a rebuild that
      // draws this chip again with the real text.
      auto* label = new QLabel(labels_.value(uid, QStringLiteral("…")));
      label->setObjectName(QStringLiteral("friendLabel"));
      row->addWidget(label);
      // The test is for the key, not for a non-empty label: an empty answer is cached too, so it
      // doesn't set off an endless round of fetch and rebuild.
      if (!labels_.contains(uid)) fetchLabel(uid);
      if (!busy) {
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeFriend"));
        remove->setAutoRaise(true);
        remove->setIcon(glyphIcon(Glyph::close, ink, tokens::kIconSm));
        // The uid is captured by value because the click comes long after the loop's reference is
        // gone.
        connect(remove, &QToolButton::clicked, this, [this, uid] {
          if (profile_) [[maybe_unused]] auto run = profile_->removeFriend(uid);
        });
        row->addWidget(remove);
      }
      // Selecting by object name keeps the border on the chip itself; a bare rule would also be
      // inherited by the labels and button inside it.
      chip->setStyleSheet(QStringLiteral("#friendChip { border: 1px solid %1; border-radius: 8px; }")
                              .arg(t.color(t.colors.outlineVariant).name()));
      flow->addWidget(chip);
    }
    column_->addWidget(chips);
  }

  auto* addRow = new QHBoxLayout;
  // Remembered so that the next rebuild can take the field out of this row before clearing.
  addRow_ = addRow;
  addRow->addWidget(field_, 1);
  field_->show();
  QPushButton* add = filledButton(QStringLiteral("Add"));
  add->setObjectName(QStringLiteral("addFriend"));
  add->setEnabled(!busy);
  connect(add, &QPushButton::clicked, this, &SharingPrivacySection::addFriend);
  addRow->addWidget(add);
  column_->addLayout(addRow);

  // Drawn from the service on each pass, so the message goes away with the first rebuild after the
  // error is cleared.
  if (profile.error()) {
    auto* error = new QLabel(*profile.error());
    error->setObjectName(QStringLiteral("privacyError"));
    error->setWordWrap(true);
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, t.color(t.colors.error));
    error->setPalette(palette);
    column_->addWidget(error);
  }
}

// The lambda captures nothing and takes its data as parameters, because parameters are copied into
// the coroutine frame while captures would die with the temporary lambda. The guarded pointer is
// tested again after the wait, as the section may have been closed meanwhile.
void SharingPrivacySection::fetchLabel(const QString& uid) {
  [](QPointer<SharingPrivacySection> self, QString uid) -> QCoro::Task<> {
    if (!self || !self->profile_) co_return;
    QCoro::Task<QString> asking = self->profile_->labelFor(uid);
    const QString label = co_await asking;
    if (!self) co_return;
    // Stored before the rebuild is queued, so that pass finds the label and doesn't ask for it
    // again.
    self->labels_.insert(uid, label);
    // A kept label comes at once, inside the rebuild that asked for it.
    QMetaObject::invokeMethod(self.data(), &SharingPrivacySection::rebuild, Qt::QueuedConnection);
  }(this, uid);
}

// Reached from both Return and the Add button. Blank input is dropped silently, and surrounding
// spaces are trimmed before the address is sent.
void SharingPrivacySection::addFriend() {
  const QString text = field_->text().trimmed();
  if (text.isEmpty() || !profile_) return;
  [](QPointer<SharingPrivacySection> self, QString text) -> QCoro::Task<> {
    // The profile was tested just before the call, and a QCoro task runs at once up to its first
    // wait, so no second test is needed here.
    QCoro::Task<bool> adding = self->profile_->addFriendByEmail(text);
    const bool added = co_await adding;
    // Cleared on success alone; after a failure the typed address stays for correcting.
    if (self && added) self->field_->clear();
  }(this, text);
}

}  // namespace lumenfold
