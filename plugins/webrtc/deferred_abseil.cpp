// libwebrtc's calls into Abseil (abseil_entry_points.txt) go through jump slots: the first call opens the
// Abseil library that has the function. The one piece of Abseil data libwebrtc reads directly, the ASCII
// property table behind absl::ascii_isspace() and its kin, is defined here, so nothing at start-up needs
// the libraries. Abseil's own code, once opened, keeps reading its own copy, which holds the same bits.

#include "plugins/webrtc/deferred_library.h"

#include <absl/strings/ascii.h>

namespace {

// The bits of absl/strings/ascii.h for one character of the C locale.
constexpr unsigned char asciiPropertyBits(int c)
{
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool alpha = upper || lower;
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool blank = c == ' ' || c == '\t';
    const bool control = c < 0x20 || c == 0x7f;
    const bool punct = c > 0x20 && c < 0x7f && !alpha && !digit;
    const bool xdigit = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    return (alpha ? 0x01 : 0) | (alpha || digit ? 0x04 : 0) | (space ? 0x08 : 0) | (punct ? 0x10 : 0)
        | (blank ? 0x20 : 0) | (control ? 0x40 : 0) | (xdigit ? 0x80 : 0);
}

} // namespace

#define VELMORA_BITS4(n) asciiPropertyBits(n), asciiPropertyBits(n + 1), asciiPropertyBits(n + 2), asciiPropertyBits(n + 3)
#define VELMORA_BITS16(n) VELMORA_BITS4(n), VELMORA_BITS4(n + 4), VELMORA_BITS4(n + 8), VELMORA_BITS4(n + 12)
#define VELMORA_BITS64(n) VELMORA_BITS16(n), VELMORA_BITS16(n + 16), VELMORA_BITS16(n + 32), VELMORA_BITS16(n + 48)

const unsigned char absl::ascii_internal::kPropertyBits[256] = {
    VELMORA_BITS64(0), VELMORA_BITS64(64), VELMORA_BITS64(128), VELMORA_BITS64(192),
};

extern "C" {

// Made from deferred_jump_slots.S.in, one element per line of abseil_entry_points.txt.
extern void *velmora_abseil_slots[];
extern const char *const velmora_abseil_names[];

void *velmora_abseil_resolve(unsigned index)
{
    using velmora::plugins::DeferredLibrary;
    static DeferredLibrary strings("libabsl_strings.so.20220623", u"abseil-unavailable");
    static DeferredLibrary throwDelegate("libabsl_throw_delegate.so.20220623", u"abseil-unavailable");
    static DeferredLibrary badVariantAccess("libabsl_bad_variant_access.so.20220623", u"abseil-unavailable");
    static DeferredLibrary badOptionalAccess("libabsl_bad_optional_access.so.20220623", u"abseil-unavailable");
    return velmora::plugins::resolveJumpSlot(&velmora_abseil_slots[index], velmora_abseil_names[index],
                                             {&strings, &throwDelegate, &badVariantAccess, &badOptionalAccess},
                                             u"abseil-entry-missing");
}

} // extern "C"
