#pragma once

// The design quantities the views share, in logical pixels. A view that
// needs one of these sizes takes it from here, so one spacing or icon size
// reads the same on every screen; a number that belongs to one view alone
// stays a named constant in that view.
namespace lumenfold::tokens {

// The square a glyph is drawn in.
inline constexpr int kIconXxs = 12;
inline constexpr int kIconXs = 14;
inline constexpr int kIconSm = 16;
inline constexpr int kIconMd = 18;
inline constexpr int kIconLg = 20;
inline constexpr int kIconXl = 24;

// Gaps, paddings, margins and insets.
inline constexpr int kSpace2xs = 2;
inline constexpr int kSpaceXs = 4;
inline constexpr int kSpaceSm = 6;
inline constexpr int kSpaceMd = 8;
inline constexpr int kSpaceLg = 12;
inline constexpr int kSpaceXl = 16;
inline constexpr int kSpace2xl = 24;

// Between the chips of a row.
inline constexpr int kChipGap = kSpaceSm;

// Corner radii; QPainter takes them as reals.
inline constexpr double kRadiusXs = 4;
inline constexpr double kRadiusTile = 6;
inline constexpr double kRadiusSm = 8;
inline constexpr double kRadiusMd = 12;
inline constexpr double kRadiusPill = 20;
inline constexpr double kRadiusXl = 28;

// The outline of a selected, hovered or focused shape and a progress ring.
inline constexpr double kStroke = 2;

// The colour stripe down a card's leading edge.
inline constexpr double kCardStripe = 7;

// Controls.
inline constexpr int kSegmentHeight = 32;
inline constexpr int kIconButton = 40;
inline constexpr int kIconButtonSm = 32;

// Dialogs: the editors' width, the narrower width of a form or a confirmation,
// and the height past which a dialog's content scrolls.
inline constexpr int kDialogWidth = 480;
inline constexpr int kDialogWidthSm = 360;
inline constexpr int kDialogMaxHeight = 640;

}  // namespace lumenfold::tokens
