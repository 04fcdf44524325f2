/*
 * Converts between sRGB and hue, chroma and tone, and finds an sRGB colour for a wanted triple.
 * Measuring goes from sRGB through linear light and XYZ to CAM16, and Cam16::viewed() runs the
 * same chain backwards. The solver has two nested searches: solve() lowers the chroma until
 * findCamByJ() finds a lightness whose displayable colour has the wanted tone and nearly the
 * wanted hue. The only shared state is two tables built on first use and constant afterwards, so
 * schemes can be made on several threads at once.
 */
#include "design_system/theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace velmora::design {
namespace {

using Vec3 = std::array<double, 3>;

constexpr double kPi = std::numbers::pi;
// The XYZ of white on the scale that linearized() uses, where full luminance is 100.
constexpr Vec3 kWhitePoint = {95.047, 100.0, 108.883};

// The solver below converts thousands of sRGB colours while a scheme is made; an 8-bit channel has only
// 256 linear values.
double linearized(int component)
{
    // Filled by the first call. The language makes this initialization thread-safe, which matters
    // because a scheme may be made on a worker thread.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double normalized = i / 255.0;
            const double linear = normalized <= 0.040449936 ? normalized / 12.92
                                                            : std::pow((normalized + 0.055) / 1.055, 2.4);
            values[std::size_t(i)] = linear * 100.0;
        }
        return values;
    }();
    return table[std::size_t(component)];
}

// Inverse of linearized(), rounded to 8 bits. Channels outside the sRGB gamut are clipped to 0 or
// 255, so the colour may shift and the solver has to measure it again. Negative input takes the
// linear branch and never reaches pow().
int delinearized(double component)
{
    const double normalized = component / 100.0;
    const double value = normalized <= 0.0031308 ? normalized * 12.92
                                                 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(value * 255.0)), 0, 255);
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // The two branches meet at `e`: the cube root of 216/24389 is 6/29, and the line gives (8 +
    // 16) / 116, the same value.
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Inverse of lstarFromY(). L* 50 gives (66/116)^3 = 0.184, so a luminance of about 18.4. The
// branches change over at L* 8.
double yFromLstar(double lstar)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return 100.0 * (ft3 > e ? ft3 : lstar / kappa);
}

double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

Vec3 xyzFromArgb(QRgb argb)
{
    const double r = linearized(qRed(argb));
    const double g = linearized(qGreen(argb));
    const double b = linearized(qBlue(argb));
    // The middle row sums to 1, so white gets a luminance of exactly 100.
    return {0.41233895 * r + 0.35762064 * g + 0.18051042 * b,
            0.2126 * r + 0.7152 * g + 0.0722 * b,
            0.01932141 * r + 0.11916382 * g + 0.95034478 * b};
}

QRgb argbFromXyz(const Vec3 &xyz)
{
    const double r = 3.2413774792388685 * xyz[0] - 1.5376652402851851 * xyz[1] - 0.49885366846268053 * xyz[2];
    const double g = -0.9691452513005321 * xyz[0] + 1.8758853451067872 * xyz[1] + 0.04156585616912061 * xyz[2];
    const double b = 0.05562093689691305 * xyz[0] - 0.20395524564742123 * xyz[1] + 1.0571799111220335 * xyz[2];
    return qRgb(delinearized(r), delinearized(g), delinearized(b));
}

// The grey of a tone: L* 50 has luminance 18.4, which encodes to 119 in all three channels.
QRgb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and the next line makes it 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// CAM16 viewing conditions of sRGB on a mid-grey background (the published defaults).
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    double alphaScale; // (1.64 - 0.29^n)^0.73, the factor between CAM16's t and alpha
    Vec3 rgbD;

    static const ViewingConditions &standard()
    {
        static const ViewingConditions conditions = make();
        return conditions;
    }

    static ViewingConditions make()
    {
        // With L* 50 as the background this is 63.66 * 0.184, about 11.7.
        const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
        const double surround = 2.0;
        const Vec3 &w = kWhitePoint;
        const double rW = w[0] * 0.401288 + w[1] * 0.650173 + w[2] * -0.051461;
        const double gW = w[0] * -0.250268 + w[1] * 1.204414 + w[2] * 0.045854;
        const double bW = w[0] * -0.002079 + w[1] * 0.048952 + w[2] * 0.953127;
        // A surround of 2.0 gives f = 1.0, and from that c = 0.69.
        const double f = 0.8 + surround / 10.0;
        const double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                                  : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        // The degree of adaptation to the white, about 0.85 here. At 1 the gains below would bring
        // each cone channel of white to exactly 100, and at 0 they would all be 1.
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        ViewingConditions v{};
        v.nc = f;
        v.c = c;
        v.rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        v.n = yFromLstar(50.0) / w[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        const Vec3 factors = {std::pow(v.fl * v.rgbD[0] * rW / 100.0, 0.42),
                              std::pow(v.fl * v.rgbD[1] * gW / 100.0, 0.42),
                              std::pow(v.fl * v.rgbD[2] * bW / 100.0, 0.42)};
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i)
            rgbA[i] = 400.0 * factors[i] / (factors[i] + 27.13);
        // The achromatic response of white. fromArgb() forms the same sum for a colour and divides
        // by this, which puts white at J = 100.
        v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
        v.fLRoot = std::pow(v.fl, 0.25);
        v.alphaScale = std::pow(1.64 - std::pow(0.29, v.n), 0.73);
        return v;
    }
};

// A colour in CAM16 terms: hue in degrees, chroma, lightness `j`, and colourfulness `m`, which is
// chroma scaled by fLRoot. Values are built by position as hue, chroma, j, m, while fromJch()
// takes its arguments as j, chroma, hue.
struct Cam16
{
    double hue = 0;
    double chroma = 0;
    double j = 0;
    double m = 0;

    static Cam16 fromArgb(QRgb argb)
    {
        const ViewingConditions &vc = ViewingConditions::standard();
        const Vec3 xyz = xyzFromArgb(argb);
        const double rC = 0.401288 * xyz[0] + 0.650173 * xyz[1] - 0.051461 * xyz[2];
        const double gC = -0.250268 * xyz[0] + 1.204414 * xyz[1] + 0.045854 * xyz[2];
        const double bC = -0.002079 * xyz[0] + 0.048952 * xyz[1] + 0.953127 * xyz[2];
        const Vec3 d = {vc.rgbD[0] * rC, vc.rgbD[1] * gC, vc.rgbD[2] * bC};
        Vec3 adapted;
        for (int i = 0; i < 3; ++i) {
            // A channel can be negative, and a fractional power of a negative number is not a
            // number, so the magnitude is raised and the sign put back afterwards.
            const double af = std::pow(vc.fl * std::abs(d[i]) / 100.0, 0.42);
            adapted[i] = (d[i] < 0 ? -1.0 : 1.0) * 400.0 * af / (af + 27.13);
        }
        const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
        const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
        const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
        const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;
        const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
        const double ac = p2 * vc.nbb;
        const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
        const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
        const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
        const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
        // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0, so t and
        // then chroma become 0.
        const double t = p1 * std::hypot(a, b) / (u + 0.305);
        const double alpha = std::pow(t, 0.9) * vc.alphaScale;
        const double chroma = alpha * std::sqrt(j / 100.0);
        return {hue, chroma, j, chroma * vc.fLRoot};
    }

    static Cam16 fromJch(double j, double chroma, double hue)
    {
        const ViewingConditions &vc = ViewingConditions::standard();
        return {hue, chroma, j, chroma * vc.fLRoot};
    }

    // Runs fromArgb() backwards and clips to sRGB. For a colour outside the gamut the result
    // therefore has a different hue, chroma or tone from this object, and callers must measure it
    // again.
    QRgb viewed() const
    {
        const ViewingConditions &vc = ViewingConditions::standard();
        // At J = 0 the division would be by zero; black and greys simply have no chroma part.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
        const double t = std::pow(alpha / vc.alphaScale, 1.0 / 0.9);
        const double hRad = hue * kPi / 180.0;
        // Equals the value in fromArgb(): the full turn added there to small hues leaves the
        // cosine unchanged.
        const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
        const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
        const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
        const double p2 = ac / vc.nbb;
        const double hSin = std::sin(hRad);
        const double hCos = std::cos(hRad);
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const Vec3 adapted = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                              (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                              (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        Vec3 f;
        for (int i = 0; i < 3; ++i) {
            // Undoes x = 400 * f / (f + 27.13): x = 200 gives f = 27.13. Beyond 400 the quotient
            // turns negative, and the lower bound of 0 keeps pow() from returning not-a-number.
            const double base = std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
            const double cone = (adapted[i] < 0 ? -1.0 : 1.0) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
            f[i] = cone / vc.rgbD[i];
        }
        return argbFromXyz({1.86206786 * f[0] - 1.01125463 * f[1] + 0.14918677 * f[2],
                            0.38752654 * f[0] + 0.62144744 * f[1] - 0.00897398 * f[2],
                            -0.01584150 * f[0] - 0.03412294 * f[1] + 1.04996444 * f[2]});
    }

    // Colour difference in CAM16-UCS.
    double distance(const Cam16 &other) const
    {
        // Lightness is stretched in the middle and fixed at the ends: J 50 becomes 85 / 1.35,
        // about 63, and J 100 stays 100. Hue and colourfulness become plane coordinates, so hues
        // 359 and 1 count as close.
        auto ucs = [](const Cam16 &c) {
            const double jstar = (1.0 + 100.0 * 0.007) * c.j / (1.0 + 0.007 * c.j);
            const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * c.m);
            const double hRad = c.hue * kPi / 180.0;
            return Vec3{jstar, mstar * std::cos(hRad), mstar * std::sin(hRad)};
        };
        const Vec3 a = ucs(*this);
        const Vec3 b = ucs(other);
        const double dEPrime = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                         + (a[2] - b[2]) * (a[2] - b[2]));
        return 1.41 * std::pow(dEPrime, 0.63);
    }
};

// Searches lightness J for a colour of the given hue and chroma whose clipped sRGB value has the
// wanted tone; none when no such colour stays within the allowed colour difference.
std::optional<Cam16> findCamByJ(double hue, double chroma, double tone)
{
    double low = 0.0;
    double high = 100.0;
    double bestDl = 1000.0;
    double bestDe = 1000.0;
    std::optional<Cam16> best;
    // Each pass halves the range, so 100 falls below 0.01 after 14 passes at most. The bisection
    // relies on the tone of the clipped colour rising with J.
    while (std::abs(low - high) > 0.01) {
        const double mid = low + (high - low) / 2.0;
        const QRgb clipped = Cam16::fromJch(mid, chroma, hue).viewed();
        const double clippedLstar = lstarFromArgb(clipped);
        const double dL = std::abs(tone - clippedLstar);
        if (dL < 0.2) {
            const Cam16 camClipped = Cam16::fromArgb(clipped);
            // Both sides have the same lightness and chroma, so this measures only how far
            // clipping turned the hue. Lost chroma is not counted.
            const double dE = camClipped.distance(Cam16::fromJch(camClipped.j, camClipped.chroma, hue));
            // Equal differences replace the earlier match, so the later and finer step of the
            // search wins.
            if (dE <= 1.0 && dE <= bestDe) {
                bestDl = dL;
                bestDe = dE;
                best = camClipped;
            }
        }
        if (bestDl == 0.0 && bestDe == 0.0)
            break;
        if (clippedLstar < tone)
            low = mid;
        else
            high = mid;
    }
    return best;
}

QRgb solve(double hue, double chroma, double tone)
{
    // Almost colourless requests and the two ends of the tone scale have no useful hue, so they
    // give a plain grey. This also guarantees that the loop below runs at least once, because
    // chroma is 1 or more.
    if (chroma < 1.0 || std::lround(tone) <= 0 || std::lround(tone) >= 100)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    double high = chroma;
    double mid = chroma;
    double low = 0.0;
    bool firstLoop = true;
    std::optional<Cam16> answer;
    // The first pass tries the full chroma and returns at once if it works. Otherwise the chroma
    // is bisected: for 48 the tries are 24, then 36 or 12, and so on, for seven halvings until the
    // gap is 0.375. `low` is the highest chroma that worked and `high` the lowest that failed.
    while (std::abs(low - high) >= 0.4) {
        const std::optional<Cam16> possible = findCamByJ(hue, mid, tone);
        if (firstLoop) {
            if (possible)
                return possible->viewed();
            firstLoop = false;
            mid = low + (high - low) / 2.0;
            continue;
        }
        if (possible) {
            answer = possible;
            low = mid;
        } else {
            high = mid;
        }
        mid = low + (high - low) / 2.0;
    }
    // If every chroma tried failed, the grey of the same tone still keeps the lightness right.
    return answer ? answer->viewed() : argbFromLstar(tone);
}

} // namespace

double lstarFromArgb(QRgb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

Hct::Hct(double hue, double chroma, double tone, QRgb argb)
    : m_hue(hue)
    , m_chroma(chroma)
    , m_tone(tone)
    , m_argb(argb)
{
}

Hct Hct::fromArgb(QRgb argb)
{
    // Alpha has no place in this space, so a translucent colour is measured, and returned by
    // toArgb(), as if it were opaque.
    const QRgb opaque = argb | 0xFF000000u;
    const Cam16 cam = Cam16::fromArgb(opaque);
    return Hct(cam.hue, cam.chroma, lstarFromArgb(opaque), opaque);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    // Measures the colour that was found, so the getters report what it really has, not the
    // arguments.
    return fromArgb(solve(hue, chroma, tone));
}

QRgb Hct::solveToArgb(double hue, double chroma, double tone)
{
    return solve(hue, chroma, tone);
}

} // namespace velmora::design
