#pragma once

#include <cstdint>

namespace lumenfold {

// A colour as 32-bit ARGB, alpha in the high byte.
using Argb = std::uint32_t;

constexpr Argb argbFromRgb(int r, int g, int b, int a = 255) {
  return (Argb(a & 0xff) << 24) | (Argb(r & 0xff) << 16) | (Argb(g & 0xff) << 8) | Argb(b & 0xff);
}
constexpr int alphaOf(Argb c) { return int((c >> 24) & 0xff); }
constexpr int redOf(Argb c) { return int((c >> 16) & 0xff); }
constexpr int greenOf(Argb c) { return int((c >> 8) & 0xff); }
constexpr int blueOf(Argb c) { return int(c & 0xff); }

// CIE L* of a colour, 0..100.
double lstarFromArgb(Argb color);
// The opaque grey whose L* is the given value.
Argb argbFromLstar(double lstar);

// A colour in the HCT space: hue and chroma of CAM16 (under the standard
// viewing conditions: D65 white, L* 50 background, average surround) and
// tone as CIE L*. Tone alone fixes the luminance, so two colours of equal
// tone have the same contrast against anything.
class Hct {
 public:
  static Hct fromArgb(Argb color);
  // The sRGB colour of that hue and tone whose chroma comes nearest the
  // asked one: the asked chroma when the gamut has it, else the most that
  // the gamut holds at that hue and tone.
  static Hct from(double hue, double chroma, double tone);

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  double tone() const { return tone_; }
  Argb argb() const { return argb_; }

 private:
  explicit Hct(Argb color);
  double hue_ = 0;
  double chroma_ = 0;
  double tone_ = 0;
  Argb argb_ = 0xff000000;
};

// Every tone of one hue at one chroma.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  Argb tone(double tone) const { return Hct::from(hue_, chroma_, tone).argb(); }
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

}  // namespace lumenfold
