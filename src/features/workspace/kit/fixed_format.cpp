#include "features/workspace/kit/fixed_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace velmora::workspace {
namespace {

// Enough fractional digits to write any double exactly: the smallest subnormal has 1074.
constexpr int kExactDigits = 1100;

// The exact decimal expansion of a finite, non-negative double: its integer digits and its fractional
// digits.
std::pair<std::string, std::string> exactDigits(double magnitude)
{
    std::array<char, 320 + 2 + kExactDigits> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::fixed, kExactDigits);
    const std::string text(buffer.data(), written.ptr);
    const auto point = text.find('.');
    return {text.substr(0, point), text.substr(point + 1)};
}

// Adds one to the last digit of a string of decimal digits.
void incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

QString formatFixedHalfUp(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    decimals = std::clamp(decimals, 0, 20);
    const bool negative = std::signbit(value);
    const auto [whole, fraction] = exactDigits(std::fabs(value));

    std::string digits = whole + fraction.substr(0, size_t(decimals));
    const std::string rest = fraction.substr(size_t(decimals));
    const bool restIsHalf = !rest.empty() && rest.front() == '5';
    const bool restBeyondHalf = !rest.empty() && (rest.front() > '5' || (restIsHalf && rest.find_first_not_of('0', 1) != std::string::npos));
    const bool exactTie = restIsHalf && !restBeyondHalf;
    // Of two equally near, the larger: away from zero above zero, towards it below.
    if (restBeyondHalf || (exactTie && !negative))
        incrementDigits(digits);

    const size_t wholeLength = digits.size() - size_t(decimals);
    std::string text = digits.substr(0, wholeLength);
    if (decimals > 0)
        text += '.' + digits.substr(wholeLength);
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (negative && !zero)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text);
}

} // namespace velmora::workspace
