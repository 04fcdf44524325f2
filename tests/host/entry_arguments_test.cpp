/*
 * Checks how a command line in UTF-16 or UTF-8 becomes a list of UTF-8 arguments, how strictly
 * UTF-8 is validated, and that two plugin order lists agree. Both argument functions drop the
 * program path and turn invalid text into an empty string, which stays in the list so that later
 * arguments keep their positions.
 */
#include "core/entry_arguments.h"
#include "core/plugin_order.h"

#include "core/platform/plugin_names.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

struct WideCase
{
    const char *name;
    std::u16string input;
    std::string expected;
};

class WideToUtf8Test : public ::testing::TestWithParam<WideCase>
{};

TEST_P(WideToUtf8Test, ConvertsStrictly)
{
    EXPECT_EQ(wideToUtf8(GetParam().input), GetParam().expected) << GetParam().name;
}

// One unpaired surrogate empties the whole result: 'a', 0xD83D, 'b' gives "", not "ab". The NUL
// case passes the length 3 explicitly, since a string built from the bare literal would stop at
// the NUL. Tests are named by index because the case names hold spaces and hyphens, which gtest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideToUtf8Test,
    ::testing::Values(WideCase{"ascii", u"abc", "abc"}, WideCase{"empty", u"", ""},
                      WideCase{"two-byte", u"\u00fc", "\xc3\xbc"},
                      WideCase{"three-byte", u"\u4f60\u597d", "\xe4\xbd\xa0\xe5\xa5\xbd"},
                      WideCase{"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
                      WideCase{"lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, ""},
                      WideCase{"lone low surrogate", std::u16string{char16_t(0xDE00)}, ""},
                      WideCase{"high surrogate at the end", std::u16string{u'a', char16_t(0xD83D)}, ""},
                      WideCase{"swapped pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""},
                      WideCase{"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(EntryArgumentsTest, EveryArgumentAfterTheProgramPathInOrder)
{
    const std::vector<std::string> expected{"a", "\xc3\xbc", "b"};
    EXPECT_EQ(entryArgumentsFromWide({u"C:\\velmorax.exe", u"a", u"\u00fc", u"b"}), expected);

    const char *argv[] = {"/opt/velmorax", "a", "\xc3\xbc", "b"};
    EXPECT_EQ(entryArgumentsFromUtf8(4, argv), expected);
}

TEST(EntryArgumentsTest, OnlyTheProgramPathGivesNoArguments)
{
    EXPECT_TRUE(entryArgumentsFromWide({u"velmorax.exe"}).empty());
    // A list without even a program path is accepted too.
    EXPECT_TRUE(entryArgumentsFromWide({}).empty());
    const char *argv[] = {"velmorax"};
    EXPECT_TRUE(entryArgumentsFromUtf8(1, argv).empty());
}

TEST(EntryArgumentsTest, InvalidTextKeepsItsPlaceAsAnEmptyString)
{
    const std::vector<std::string> expected{"a", "", "b"};
    EXPECT_EQ(entryArgumentsFromWide({u"velmorax.exe", u"a", std::u16string{char16_t(0xD800)}, u"b"}), expected);

    // The byte 0xFF never occurs in UTF-8, so it is the counterpart of the lone surrogate above.
    const char *argv[] = {"velmorax", "a", "\xff", "b"};
    EXPECT_EQ(entryArgumentsFromUtf8(4, argv), expected);
}

TEST(Utf8ValidationTest, RejectsMalformedSequences)
{
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("\xe4\xbd\xa0\xf0\x9f\x98\x80"));
    EXPECT_TRUE(isValidUtf8("\xf4\x8f\xbf\xbf"));  // U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xc0\xaf"));         // overlong '/'
    EXPECT_FALSE(isValidUtf8("\xe0\x80\xaf"));     // overlong three-byte
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));     // encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xe4\xbd"));         // cut short
    EXPECT_FALSE(isValidUtf8("\x80"));             // stray continuation
}

TEST(PluginOrderTest, HostOrderIsTheOrderTheModuleExpects)
{
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(kHostPluginOrder.size(), platform::kPluginRegistrationOrder.size());
    for (std::size_t i = 0; i < kHostPluginOrder.size(); ++i)
        EXPECT_EQ(QLatin1StringView(kHostPluginOrder[i].data(), qsizetype(kHostPluginOrder[i].size())),
                  platform::kPluginRegistrationOrder[i])
            << i;
    // The loop would still pass if both lists changed alike; these fixed names would not.
    EXPECT_EQ(kHostPluginOrder.front(), "audio_playback");
    EXPECT_EQ(kHostPluginOrder[3], "cloud_platform_core");
    EXPECT_EQ(kHostPluginOrder[4], "secure_storage");
    EXPECT_EQ(kHostPluginOrder.back(), "url_opening");
}

} // namespace
} // namespace velmora::host
