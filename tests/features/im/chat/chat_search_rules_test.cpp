/*
 * Checks the rules of searching inside a chat: the filter choices, when a request may be made, how
 * a hit's row reads, which parts of it are highlighted, and where tapping it leads. Each rule is a
 * plain function of its arguments, so the tests need no service or widgets. Even the time zone is
 * passed in, which keeps the result independent of the machine's setting.
 */
#include "features/im/chat/chat_search_rules.h"
#include "support/qt_print.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace velmora::im::chat_search_rules_test {
namespace {

TEST(ImChatSearchRulesTest, FiltersInOrder)
{
    const auto &filters = imChatSearchFilters();
    QStringList shape;
    // A filter without a value is written as "-", so the unrestricted first choice differs visibly
    // from one with an empty value. Joining everything into one string checks labels, values and
    // order together.
    for (const ImChatSearchFilter &filter : filters)
        shape << filter.label + "=" + filter.value.value_or("-");
    EXPECT_EQ(shape.join(' '), QString("全部=- 文本=text 图片=image 视频=video 图与视频=image_video 文件=file 语音=audio "
                                       "位置=location 名片=contact_card 通话=call 群动态=group_meta 引用=reply"));
}

TEST(ImChatSearchRulesTest, CanRequestWithAKeywordOrAFilter)
{
    EXPECT_FALSE(imChatSearchCanRequest("", std::nullopt));
    EXPECT_FALSE(imChatSearchCanRequest("   ", std::nullopt));
    EXPECT_TRUE(imChatSearchCanRequest(" a ", std::nullopt));
    EXPECT_TRUE(imChatSearchCanRequest("", QString("image")));
}

TEST(ImChatSearchRulesTest, TypeLabelsAndRowText)
{
    // The type is matched without regard to case, as "FILE" shows. Text and unknown types get an
    // empty label, and the row then shows the content alone.
    const std::pair<const char *, const char *> cases[] = {
        {"image", "[图片]"},      {"FILE", "[文件]"},         {"audio", "[语音]"},  {"video", "[视频]"},
        {"location", "[位置]"},   {"contact_card", "[名片]"}, {"call_log", "[通话]"}, {"group_call", "[通话]"},
        {"group_event", "[群动态]"}, {"group_notice", "[群动态]"}, {"reply", "[引用]"}, {"text", ""},
        {"sticker", ""},
    };
    for (const auto &[type, label] : cases)
        EXPECT_EQ(imChatSearchTypeLabel(type), QString(label)) << type;
    EXPECT_EQ(imChatSearchRowText("[图片]", R"({"url":"/a"})"), QString(R"([图片] {"url":"/a"})"));
    EXPECT_EQ(imChatSearchRowText("", "hello"), QString("hello"));
}

TEST(ImChatSearchRulesTest, HighlightsEveryOccurrenceInAnyCase)
{
    using R = ImTextRange;
    struct Case
    {
        const char *what;
        QString text;
        QString keyword;
        QList<ImTextRange> hits;
    };
    // Each range is a start and a length. In "aaaa" the search for "aa" resumes behind each hit,
    // giving starts 0 and 2 but not 1. The keyword is trimmed first, so " hi " is found at 4 with
    // length 2, and a blank one matches nothing.
    const Case cases[] = {
        {"mixed case", "Hello hELLo", "HELLO", {R{0, 5}, R{6, 5}}},
        {"trimmed keyword inside text", "say hi there", " hi ", {R{4, 2}}},
        {"scanning goes on after a hit", "aaaa", "aa", {R{0, 2}, R{2, 2}}},
        {"no overlapping hits", "aaa", "aa", {R{0, 2}}},
        {"no hit", "abc", "x", {}},
        {"empty keyword", "abc", "  ", {}},
        {"markup stays text", "<b>x</b>", "b", {R{1, 1}, R{6, 1}}},
        {"Chinese", "项目进度：项目", "项目", {R{0, 2}, R{5, 2}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imChatSearchHighlightRanges(c.text, c.keyword), c.hits) << c.what;
}

TEST(ImChatSearchRulesTest, TimeLabelAndHitLocation)
{
    const QTimeZone zone("Asia/Shanghai");
    const qint64 t = QDateTime(QDate(2026, 3, 5), QTime(9, 7), zone).toSecsSinceEpoch();
    EXPECT_EQ(imChatSearchTimeLabel(t, zone), QString("2026-03-05 09:07"));

    // The title must be fully percent-encoded or it would break the query: "&" becomes %26, and
    // the literal "%2F" becomes %252F so that decoding restores it. A hit without a message id or
    // conversation id has no location.
    EXPECT_EQ(imChatSearchHitLocation(12, "项目 群&1/2%2F", 88),
              std::optional<QString>("/im/chat/12?title=%E9%A1%B9%E7%9B%AE%20%E7%BE%A4%261%2F2%252F&anchor=88"));
    EXPECT_EQ(imChatSearchHitLocation(12, "t", 0), std::nullopt);
    EXPECT_EQ(imChatSearchHitLocation(0, "t", 5), std::nullopt);
}

} // namespace
} // namespace velmora::im::chat_search_rules_test
