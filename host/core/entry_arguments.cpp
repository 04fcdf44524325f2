/*
 * Turns the process's argument vector, in UTF-16 or byte form, into the list of entry arguments,
 * skipping element 0. The UTF-16 path joins surrogate pairs into code points and encodes each of
 * them, while the byte path only validates and copies. Both turn bad text into an empty string
 * instead of an error, so one bad argument never shifts the others.
 */
#include "entry_arguments.h"

#include <cstdint>

namespace velmora::host {

namespace {

// Checks nothing itself: the caller must pass a code point up to U+10FFFF that is not a surrogate.
// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | (codePoint >> 6)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(char(0xE0 | (codePoint >> 12)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (codePoint >> 18)));
        out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::string wideToUtf8(std::u16string_view text)
{
    std::string out;
    // Three bytes per unit is the worst case, since a surrogate pair needs four bytes for two
    // units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
                return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            const char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            appendUtf8(out, codePoint);
            // Skips the low half, which the next pass would otherwise reject as unpaired.
            ++i;
        } else if (isLowSurrogate(unit)) {
            return {};
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = std::uint8_t(text[i]);
        int length = 0;
        char32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            // Stray continuation bytes, C0 and C1 (always overlong) and F5 upwards end here.
            return false;
        }
        // Keeps the reads below inside the text when a sequence is cut off.
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = std::uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The lead byte cannot rule these out: ED A0 80 has a valid shape but decodes to the
        // surrogate U+D800.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> entryArgumentsFromWide(const std::vector<std::u16string> &argv)
{
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments.push_back(wideToUtf8(argv[i]));
    return arguments;
}

std::vector<std::string> entryArgumentsFromUtf8(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty view, because a string_view must not be built from a null
        // pointer.
        const std::string_view argument = argv[i] ? std::string_view(argv[i]) : std::string_view();
        arguments.emplace_back(isValidUtf8(argument) ? argument : std::string_view());
    }
    return arguments;
}

} // namespace velmora::host
