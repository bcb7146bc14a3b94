/*
 * Measures the hue, chroma and tone of a colour and finds the colour for a wanted set of the
 * three. Both directions work on linear RGB in 0..100 and pass through XYZ and the CAM16 cone
 * responses, sharing one set of viewing conditions. Hct::from turns the tone into a luminance, and
 * mostChromatic finds the edge of the gamut there. A chroma short of that edge goes to
 * solveByLightness, which bisects on CAM16 lightness until the luminance fits. camFromLinear and
 * linearFromJch must stay inverses of each other, or the search and the measurement disagree.
 */
#include "util/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace lumenfold {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Cofactors over the determinant, so the matrix must not be singular.
Mat3 inverse(const Mat3& m) {
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {Vec3{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
          Vec3{(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
          Vec3{(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
}

// Linear sRGB (0..100) to CIE XYZ (Y 0..100), D65. The Y row is the
// Rec. 709 luminance, so tone depends on these three weights alone.
const Mat3 kSrgbToXyz = {Vec3{0.41233895, 0.35762064, 0.18051042}, Vec3{0.2126, 0.7152, 0.0722},
                         Vec3{0.01932141, 0.11916382, 0.95034478}};
// Computed from the forward matrix, so that the two directions undo each other to within double
// rounding; a change to one carries over to the other.
const Mat3 kXyzToSrgb = inverse(kSrgbToXyz);
const Vec3 kLuminance = kSrgbToXyz[1];
const Vec3 kWhite = {95.047, 100.0, 108.883};

// CAM16's cone space.
const Mat3 kXyzToCam16 = {Vec3{0.401288, 0.650173, -0.051461}, Vec3{-0.250268, 1.204414, 0.045854},
                          Vec3{-0.002079, 0.048952, 0.953127}};
const Mat3 kCam16ToXyz = inverse(kXyzToCam16);

// The two constants of the CIE L* curve, which is a straight line for dark colours and a cube root
// above. The pieces meet at L* 8, the product of the two.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// L* 50 gives ft = 66 / 116 = 0.569, whose cube is 0.184, so Y is about 18.4.
double yFromLstar(double lstar) {
  const double ft = (lstar + 16.0) / 116.0;
  const double ft3 = ft * ft * ft;
  return 100.0 * (ft3 > kEpsilon ? ft3 : lstar / kKappa);
}

double lstarFromY(double y) {
  const double t = y / 100.0;
  return t > kEpsilon ? 116.0 * std::cbrt(t) - 16.0 : kKappa * t;
}

// Undoes the sRGB transfer curve for an 8-bit channel, giving 0..100.
double linearized(int channel) {
  const double n = channel / 255.0;
  return 100.0 * (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4));
}

int delinearized(double linear) {
  const double n = linear / 100.0;
  const double v = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  // The clamp absorbs values slightly outside the gamut, which inGamut lets through.
  return std::clamp(int(std::lround(v * 255.0)), 0, 255);
}

Argb argbFromLinear(const Vec3& rgb) {
  return argbFromRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

Vec3 linearFromArgb(Argb c) {
  return {linearized(redOf(c)), linearized(greenOf(c)), linearized(blueOf(c))};
}

// fmod keeps the sign of its argument, so a negative remainder is moved up by a turn: -30 becomes
// 330.
double sanitizedDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

// The standard viewing conditions and the constants derived from them.
struct ViewingConditions {
  // Here n is the background's luminance relative to white, and aw is the achromatic response of
  // white, the divisor that puts white at lightness 100. fl scales cone responses for the adapting
  // luminance, and rgbD holds the gain of each cone channel.
  double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
  Vec3 rgbD;

  ViewingConditions() {
    // Comes to about 11.7.
    const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
    const double backgroundY = yFromLstar(50.0);
    const double f = 1.0;  // average surround
    c = 0.69;
    nc = f;
    const Vec3 rgbW = mul(kXyzToCam16, kWhite);
    // The degree of adaptation to the white point, from 0 for none to 1 for full; here about 0.85.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // Blends between a gain of 1 at d = 0 and, at d = 1, the gain that brings white to 100 in this
    // channel.
    for (int i = 0; i < 3; ++i) rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    flRoot = std::pow(fl, 0.25);
    n = backgroundY / kWhite[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    Vec3 adapted;
    for (int i = 0; i < 3; ++i) {
      // The same compression as in camFromLinear; white must go through the identical curve for aw
      // to be a valid divisor there.
      const double x = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
      adapted[i] = 400.0 * x / (x + 27.13);
    }
    aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * nbb;
  }
};

const ViewingConditions& viewing() {
  // Built at the first call, which C++ makes safe across threads, and only read afterwards.
  static const ViewingConditions vc;
  return vc;
}

// Hue in degrees, chroma, and lightness j, on which white is 100; linearFromJch takes the same
// three back to a colour.
struct Cam {
  double hue;
  double chroma;
  double j;
};

Cam camFromLinear(const Vec3& linear) {
  const auto& vc = viewing();
  const Vec3 cone = mul(kXyzToCam16, mul(kSrgbToXyz, linear));
  Vec3 a;
  for (int i = 0; i < 3; ++i) {
    const double adapted = vc.rgbD[i] * cone[i];
    // A fractional power of a negative number is NaN, so the power is taken of the magnitude and
    // the sign is put back on the next line.
    const double x = std::pow(vc.fl * std::abs(adapted) / 100.0, 0.42);
    a[i] = signum(adapted) * 400.0 * x / (x + 27.13);
  }
  // The red-green and yellow-blue opponent signals. Both weightings sum to zero, so three equal
  // responses give no chroma.
  const double ra = (11.0 * a[0] - 12.0 * a[1] + a[2]) / 11.0;
  const double rb = (a[0] + a[1] - 2.0 * a[2]) / 9.0;
  const double u = (20.0 * a[0] + 20.0 * a[1] + 21.0 * a[2]) / 20.0;
  const double p2 = (40.0 * a[0] + 20.0 * a[1] + a[2]) / 20.0;
  const double hue = sanitizedDegrees(std::atan2(rb, ra) * 180.0 / kPi);
  const double achromatic = p2 * vc.nbb;
  const double j = 100.0 * std::pow(achromatic / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double t = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb * std::hypot(ra, rb) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  // Chroma grows with the square root of the lightness; linearFromJch divides by the same root.
  return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Linear sRGB (0..100) of a CAM16 lightness, chroma and hue; may lie
// outside the gamut.
Vec3 linearFromJch(double j, double chroma, double hue) {
  const auto& vc = viewing();
  // Guards the division at lightness 0. With chroma 0, alpha, t and gamma all become 0, and the
  // result is neutral.
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
  const double hRad = hue * kPi / 180.0;
  // No shift of small hues by 360 as in camFromLinear: the cosine repeats after a full turn, so
  // the value is the same.
  const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
  const double achromatic = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = achromatic / vc.nbb;
  const double hSin = std::sin(hRad);
  const double hCos = std::cos(hRad);
  // Solves the forward formula of t. The hue fixes the ratio of a to b, so writing them as gamma
  // times cosine and sine leaves one unknown.
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos;
  const double b = gamma * hSin;
  // Inverts the three weighted sums p2, ra and rb of camFromLinear to get the cone responses back.
  const Vec3 adapted = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                        (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vec3 cone;
  for (int i = 0; i < 3; ++i) {
    // Undoes the compression, which never reaches 400. A magnitude above 400 has no source value;
    // it makes the quotient negative and is taken as 0.
    const double base =
        std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
    cone[i] = signum(adapted[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
  }
  return mul(kXyzToSrgb, mul(kCam16ToXyz, cone));
}

double luminance(const Vec3& linear) {
  return kLuminance[0] * linear[0] + kLuminance[1] * linear[1] + kLuminance[2] * linear[2];
}

bool inGamut(const Vec3& linear) {
  // Room for rounding on the 0..100 scale, so that colours right on the boundary are not rejected.
  constexpr double slack = 1e-6;
  return std::all_of(linear.begin(), linear.end(), [](double v) {
    return std::isfinite(v) && v >= -slack && v <= 100.0 + slack;
  });
}

// The colour of the most chroma at a hue and luminance: the point of the
// gamut's boundary, within the plane of that luminance, whose hue is the
// one asked. The plane cuts the RGB cube in a convex polygon around the
// grey axis, and hue turns once around it.
Vec3 mostChromatic(double hue, double y) {
  std::vector<Vec3> corners;
  // Visits the 12 edges of the RGB cube: one channel runs free while the other two sit at 0 or
  // 100. For y = 50 with the others at 0, green meets the plane at 50 / 0.7152 = 69.9 and is kept,
  // while red would need 235 and is dropped.
  for (int free = 0; free < 3; ++free) {
    const int i = (free + 1) % 3;
    const int k = (free + 2) % 3;
    for (double vi : {0.0, 100.0}) {
      for (double vk : {0.0, 100.0}) {
        const double v = (y - kLuminance[i] * vi - kLuminance[k] * vk) / kLuminance[free];
        if (v < 0.0 || v > 100.0) continue;
        Vec3 p;
        p[free] = v;
        p[i] = vi;
        p[k] = vk;
        // Edges that share a cube vertex yield the same point when the plane passes through it; a
        // duplicate would add a side of no length.
        const bool seen = std::any_of(corners.begin(), corners.end(), [&](const Vec3& q) {
          return std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]) < 1e-9;
        });
        if (!seen) corners.push_back(p);
      }
    }
  }
  // At luminance 0 or 100 the plane only touches the cube at black or white, so there is no
  // polygon to search.
  if (corners.size() < 2) return {y, y, y};
  std::vector<std::pair<double, Vec3>> byHue;
  // Sorted by hue, consecutive corners are the ends of one side of the polygon.
  for (const Vec3& p : corners) byHue.emplace_back(camFromLinear(p).hue, p);
  std::sort(byHue.begin(), byHue.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  // Starts with the side from the largest hue round to the smallest, which holds the hues that
  // fall in no other interval.
  size_t from = byHue.size() - 1;
  for (size_t n = 0; n + 1 < byHue.size(); ++n) {
    if (byHue[n].first <= hue && hue < byHue[n + 1].first) from = n;
  }
  const Vec3 a = byHue[from].second;
  const Vec3 b = byHue[(from + 1) % byHue.size()].second;
  const double startHue = byHue[from].first;
  // Hues are measured from the side's first corner, so the step over 360 disappears: from 350, a
  // hue of 10 is 20 further on.
  const double wanted = sanitizedDegrees(hue - startHue);
  const auto at = [&](double s) {
    return Vec3{a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), a[2] + s * (b[2] - a[2])};
  };
  double lo = 0.0;
  double hi = 1.0;
  // Bisects the position along the side, relying on the hue growing from a to b.
  for (int step = 0; step < 60; ++step) {
    const double mid = (lo + hi) / 2.0;
    if (sanitizedDegrees(camFromLinear(at(mid)).hue - startHue) < wanted) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return at((lo + hi) / 2.0);
}

// The colour of a hue and chroma at a luminance, found by its CAM16
// lightness; none when it falls outside the gamut.
std::optional<Vec3> solveByLightness(double hue, double chroma, double y, double jLow,
                                     double jHigh) {
  // The signed luminance error at a lightness. The bisection below keeps it at or under zero at lo
  // and at or over zero at hi.
  const auto miss = [&](double j) { return luminance(linearFromJch(j, chroma, hue)) - y; };
  double lo = std::max(jLow, 1e-9);
  double hi = jHigh;
  // Widen the bracket until it holds the root.
  for (int widen = 0; widen < 40 && !(miss(lo) <= 0.0 && miss(hi) >= 0.0); ++widen) {
    // The limits keep lo above zero and hi finite while the bracket grows.
    lo = std::max(lo * 0.5, 1e-9);
    hi = std::min(hi * 1.5 + 1.0, 1000.0);
  }
  // Written as a negation so that a NaN, which fails both comparisons, also ends here.
  if (!(miss(lo) <= 0.0 && miss(hi) >= 0.0)) return std::nullopt;
  for (int step = 0; step < 80; ++step) {
    const double mid = (lo + hi) / 2.0;
    if (miss(mid) < 0.0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const Vec3 result = linearFromJch((lo + hi) / 2.0, chroma, hue);
  if (!inGamut(result)) return std::nullopt;
  return result;
}

}  // namespace

// Alpha is ignored.
double lstarFromArgb(Argb color) { return lstarFromY(luminance(linearFromArgb(color))); }

Argb argbFromLstar(double lstar) {
  // The three luminance weights sum to 1, so a grey with every linear channel at Y has luminance
  // Y. Rounding to 8 bits makes its L* approximate.
  const int v = delinearized(yFromLstar(lstar));
  return argbFromRgb(v, v, v);
}

// The three values are measured from the 8-bit colour itself, so after Hct::from they can differ a
// little from the ones asked for.
Hct::Hct(Argb color) : argb_(color) {
  const Vec3 linear = linearFromArgb(color);
  const Cam cam = camFromLinear(linear);
  hue_ = cam.hue;
  chroma_ = cam.chroma;
  tone_ = lstarFromY(luminance(linear));
}

Hct Hct::fromArgb(Argb color) { return Hct(color); }

Hct Hct::from(double hue, double chroma, double tone) {
  // At almost no chroma, or next to black or white, hue makes no visible difference, so a grey is
  // returned without a search.
  if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999) return Hct(argbFromLstar(tone));
  hue = sanitizedDegrees(hue);
  const double y = yFromLstar(tone);
  const Vec3 edge = mostChromatic(hue, y);
  const Cam edgeCam = camFromLinear(edge);
  // The gamut holds no more chroma at this hue and tone, so the edge colour is the nearest.
  if (chroma >= edgeCam.chroma) return Hct(argbFromLinear(edge));
  // The lightness of the grey and of the edge colour at this luminance, widened by 1 each way,
  // gives the search its first bracket.
  const double greyJ = camFromLinear({y, y, y}).j;
  const auto inside = solveByLightness(hue, chroma, y, std::min(greyJ, edgeCam.j) - 1.0,
                                       std::max(greyJ, edgeCam.j) + 1.0);
  // If the search finds no colour inside the gamut, the edge colour stands in, which keeps hue and
  // tone but has more chroma than asked.
  return Hct(argbFromLinear(inside ? *inside : edge));
}

}  // namespace lumenfold
