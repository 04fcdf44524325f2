/*
 * Pins the JSON formats of message content from both sides. Writers are compared as exact text,
 * key order included; readers get well-formed, odd and broken content and must return either a
 * cleaned value or nothing. Replies add a round trip, since the writer tidies ids, type and
 * preview while the reader applies rules of its own. Media addresses come last: a stored path is
 * joined to the service address, and what is not a web address becomes empty.
 */
#include "features/im/content/media_url.h"
#include "features/im/content/message_content_readers.h"
#include "features/im/content/message_content_writers.h"
#include "features/im/content/reply_payload.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmora::im {
namespace {

using OptText = std::optional<QString>;

TEST(ImContentWritersTest, WriteEachKindWithItsKeysInOrder)
{
    struct Case
    {
        const char *what;
        QString written;
        QString expected;
    };
    // For files, a non-blank upload name wins after trimming; a blank or absent one gives way to
    // the local name. Durations are rounded to two decimals and a whole number is written without
    // a fraction, so 3.0 becomes 3.
    const Case cases[] = {
        {"image", imImageContentJson("/files/a.png"), R"({"url":"/files/a.png"})"},
        {"video", imVideoContentJson("https://cdn.test/v.mp4"), R"({"url":"https://cdn.test/v.mp4"})"},
        {"file with the upload's name", imFileContentJson("/f/1", QString("  报价单.pdf "), "local.pdf"),
         R"({"url":"/f/1","name":"报价单.pdf"})"},
        {"file with a blank upload name", imFileContentJson("/f/1", QString("  "), "local.pdf"),
         R"({"url":"/f/1","name":"local.pdf"})"},
        {"file without an upload name", imFileContentJson("/f/1", std::nullopt, "local.pdf"),
         R"({"url":"/f/1","name":"local.pdf"})"},
        {"audio rounded to two decimals", imAudioContentJson("/a.m4a", 3.14159), R"({"url":"/a.m4a","durationSec":3.14})"},
        {"audio of whole seconds", imAudioContentJson("/a.m4a", 3.0), R"({"url":"/a.m4a","durationSec":3})"},
        {"demonstration location",
         imLocationContentJson(kDemoLocationLat, kDemoLocationLng, QString::fromUtf16(kDemoLocationLabel)),
         R"({"lat":39.9042,"lng":116.4074,"label":"示例位置（北京）"})"},
        {"text with quotes is escaped", imImageContentJson(R"(a"b\c)"), R"({"url":"a\"b\\c"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.written, c.expected) << c.what;
}

TEST(ImContentReadersTest, ImageAndVideoUrls)
{
    struct Case
    {
        const char *content;
        OptText image;
        OptText video;
    };
    const Case cases[] = {
        {R"({"url":" /files/a.png "})", "/files/a.png", "/files/a.png"},
        {R"({"imageUrl":"/i.png","videoUrl":"/v.mp4"})", "/i.png", "/v.mp4"},
        {R"({"url":null,"imageUrl":"/i.png"})", "/i.png", std::nullopt},
        // A blank url is present, so the alias is not consulted.
        {R"({"url":"  ","imageUrl":"/i.png"})", std::nullopt, std::nullopt},
        {R"({"url":42})", std::nullopt, std::nullopt},
        {R"({"name":"x"})", std::nullopt, std::nullopt},
        {"  https://cdn.test/a.png ", "https://cdn.test/a.png", "https://cdn.test/a.png"},
        {"http://cdn.test/a.png", "http://cdn.test/a.png", "http://cdn.test/a.png"},
        {"/files/a.png", "/files/a.png", "/files/a.png"},
        {"files/a.png", std::nullopt, std::nullopt},
        {"ftp://host/a.png", std::nullopt, std::nullopt},
        {"{not json", std::nullopt, std::nullopt},
        {"[1,2]", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(imTryParseImageContentUrl(c.content), c.image) << c.content;
        EXPECT_EQ(imTryParseVideoContentUrl(c.content), c.video) << c.content;
    }
}

TEST(ImContentReadersTest, VideoPosterTakesTheFirstNonBlankKey)
{
    EXPECT_EQ(imTryParseVideoThumbnailUrl(R"({"url":"/v","poster_url":" /p.jpg "})"), OptText("/p.jpg"));
    // Unlike "url" above, a blank or non-text value here does not end the search, so the third key
    // supplies the poster.
    EXPECT_EQ(imTryParseVideoThumbnailUrl(R"({"poster_url":" ","thumbnail_url":5,"posterUrl":"/b.jpg"})"),
              OptText("/b.jpg"));
    EXPECT_EQ(imTryParseVideoThumbnailUrl(R"({"thumbnailUrl":"/t.jpg"})"), OptText("/t.jpg"));
    EXPECT_EQ(imTryParseVideoThumbnailUrl(R"({"url":"/v"})"), std::nullopt);
    // A bare link plays as a video but carries no poster.
    EXPECT_EQ(imTryParseVideoThumbnailUrl("https://cdn.test/v.mp4"), std::nullopt);
}

TEST(ImContentReadersTest, AudioAndFile)
{
    struct AudioCase
    {
        const char *content;
        std::optional<ImAudioPayload> expected;
    };
    // The address is required and the duration is not. A duration given as text is dropped while
    // the audio still reads. "durationSec" wins over "duration", which is consulted when the first
    // is null. A bare path is refused here, although the image and video readers accept one.
    const AudioCase audio[] = {
        {R"({"url":" /a.m4a ","durationSec":3})", ImAudioPayload{"/a.m4a", 3.0}},
        {R"({"url":"/a.m4a","durationSec":"3.5"})", ImAudioPayload{"/a.m4a", std::nullopt}},
        {R"({"url":"/a.m4a","durationSec":null,"duration":7.25})", ImAudioPayload{"/a.m4a", 7.25}},
        {R"({"url":"/a.m4a","durationSec":2,"duration":7})", ImAudioPayload{"/a.m4a", 2.0}},
        {R"({"url":"/a.m4a"})", ImAudioPayload{"/a.m4a", std::nullopt}},
        {R"({"url":" ","durationSec":3})", std::nullopt},
        {R"({"url":1})", std::nullopt},
        {"/a.m4a", std::nullopt},
    };
    for (const AudioCase &c : audio)
        EXPECT_EQ(imTryParseAudioPayload(c.content), c.expected) << c.content;

    struct FileCase
    {
        const char *content;
        std::optional<ImFilePayload> expected;
    };
    // A missing, blank or non-text name is replaced by the general word for a file, but a missing
    // address makes the whole content unusable.
    const FileCase files[] = {
        {R"({"url":"/f/1","name":" 合同.pdf "})", ImFilePayload{"合同.pdf", "/f/1"}},
        {R"({"url":"/f/1"})", ImFilePayload{"文件", "/f/1"}},
        {R"({"url":"/f/1","name":"  "})", ImFilePayload{"文件", "/f/1"}},
        {R"({"url":"/f/1","name":7})", ImFilePayload{"文件", "/f/1"}},
        {R"({"name":"a.pdf"})", std::nullopt},
        {"not an object", std::nullopt},
    };
    for (const FileCase &c : files)
        EXPECT_EQ(imTryParseFilePayload(c.content), c.expected) << c.content;
}

TEST(ImContentReadersTest, LocationCoordinatesAndLabel)
{
    using OptReal = std::optional<double>;
    struct Case
    {
        const char *content;
        OptReal lat;
        OptReal lng;
    };
    // Each coordinate has aliases, tried in turn when the earlier key is missing or null. Numbers
    // in text are accepted with spaces around them. Text that is no finite number loses both
    // coordinates, even if the other is good; a missing value or one of another type, such as
    // true, loses just its own.
    const Case cases[] = {
        {R"({"lat":39.9042,"lng":116.4074,"label":"x"})", 39.9042, 116.4074},
        {R"({"lat":" 39.9 ","lon":116.4})", 39.9, 116.4},
        {R"({"latitude":1.5,"longitude":"2.5"})", 1.5, 2.5},
        {R"({"lat":null,"latitude":3,"lng":null,"lon":null,"longitude":4})", 3.0, 4.0},
        {R"({"lat":"abc","lng":116.4})", std::nullopt, std::nullopt},
        {R"({"lat":"nan","lng":116.4})", std::nullopt, std::nullopt},
        {R"({"lat":true,"lng":116.4})", std::nullopt, 116.4},
        {R"({"lng":116.4})", std::nullopt, 116.4},
        {"39.9,116.4", std::nullopt, std::nullopt},
    };
    // The two halves are checked separately because one can be present without the other.
    for (const Case &c : cases) {
        const auto [lat, lng] = imTryParseLocationLatLng(c.content);
        EXPECT_EQ(lat, c.lat) << c.content;
        EXPECT_EQ(lng, c.lng) << c.content;
    }
    EXPECT_EQ(imTryParseLocationLabel(R"({"lat":1,"lng":2,"label":" 北京 "})"), OptText("北京"));
    EXPECT_EQ(imTryParseLocationLabel(R"({"lat":1,"lng":2,"label":" "})"), std::nullopt);
}

TEST(ImContentReadersTest, ContactCard)
{
    struct Case
    {
        const char *content;
        std::optional<ImContactCardPayload> expected;
    };
    // The user id must be a JSON number that is positive after truncation, so 7.9 reads as 7. The
    // value 1e30 does not fit in 64 bits and is refused. A null or missing text field reads as
    // empty, but a text field holding a number rejects the whole card.
    const Case cases[] = {
        {R"({"user_id":7,"login_id":" li ","full_name":" 李雷 ","avatar_url":" /a.png "})",
         ImContactCardPayload{7, "li", "李雷", "/a.png"}},
        {R"({"user_id":7.9})", ImContactCardPayload{7, "", "", ""}},
        {R"({"user_id":7,"login_id":null})", ImContactCardPayload{7, "", "", ""}},
        {R"({"user_id":0,"login_id":"li"})", std::nullopt},
        {R"({"user_id":-3})", std::nullopt},
        {R"({"user_id":"7"})", std::nullopt},
        {R"({"login_id":"li"})", std::nullopt},
        {R"({"user_id":7,"login_id":5})", std::nullopt},
        {R"({"user_id":1e30})", std::nullopt},
        {"li", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImContactCardPayload::tryParse(c.content), c.expected) << c.content;

    // The title is the trimmed full name, or the trimmed login when the name is blank.
    EXPECT_EQ((ImContactCardPayload{7, "li", " 李雷 ", ""}).displayTitle(), QString("李雷"));
    EXPECT_EQ((ImContactCardPayload{7, " li ", "  ", ""}).displayTitle(), QString("li"));
}

TEST(ImReplyPayloadTest, EncodesKeysInOrderWithCleanedMentions)
{
    // The last two arguments are the sender, then the quoted message, while the JSON has the
    // message first; swapping 9 and 41 would still compile. The ids 5, 5, 2, 0, -1 come out as 2,
    // 5, and the type is trimmed and put in lower case.
    EXPECT_EQ(imEncodeReplyPayload("好的 @li", false, {5, 5, 2, 0, -1}, " IMAGE ", " [图片] ", 9, 41),
              QString(R"({"body":"好的 @li","reply_to_message_id":41,"reply_sender_id":9,)"
                      R"("reply_content_type":"image","reply_preview":"[图片]","mentioned_user_ids":[2,5]})"));
    // Mention-all leaves the id list out; no ids leaves both out.
    EXPECT_EQ(imEncodeReplyPayload("all", true, {3}, "text", "", 0, 1),
              QString(R"({"body":"all","reply_to_message_id":1,"reply_sender_id":0,)"
                      R"("reply_content_type":"text","reply_preview":"","mention_all":true})"));
    // The single id 0 is dropped, which leaves an empty list, so its key is not written.
    EXPECT_EQ(imEncodeReplyPayload("b", false, {0}, "text", "p", 2, 1),
              QString(R"({"body":"b","reply_to_message_id":1,"reply_sender_id":2,)"
                      R"("reply_content_type":"text","reply_preview":"p"})"));
}

TEST(ImReplyPayloadTest, ClipsTheQuotedPreviewByCodePoints)
{
    const QString emoji = QString::fromUtf16(u"😀");
    struct Case
    {
        const char *what;
        QString preview;
        QString stored;
    };
    // The limit is 240 code points, and the ellipsis comes on top of it. An emoji is one code
    // point but two UTF-16 units, so counting QChar would already cut at 120 emoji. Spaces are
    // removed before counting, so they cannot cause a cut.
    const Case cases[] = {
        {"240 letters stay", QString(240, 'a'), QString(240, 'a')},
        {"241 letters are cut", QString(241, 'a'), QString(240, 'a') + QChar(0x2026)},
        {"240 emoji (480 units) stay", emoji.repeated(240), emoji.repeated(240)},
        {"241 emoji are cut between pairs", emoji.repeated(241), emoji.repeated(240) + QChar(0x2026)},
        {"blank is empty", "   ", ""},
        {"trimmed before counting", "  " + QString(240, 'b') + "  ", QString(240, 'b')},
    };
    for (const Case &c : cases) {
        // The stored preview is read through the parser, so this also shows that reading does not
        // shorten it further.
        const auto parsed = imTryParseReplyPayload(imEncodeReplyPayload("body", false, {}, "text", c.preview, 1, 2), "reply");
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(parsed->replyPreview, c.stored) << c.what;
    }
}

TEST(ImReplyPayloadTest, ReadsWhatItWrites)
{
    const QString written = imEncodeReplyPayload("  hi ", false, {8, 3}, "Image", "[图片]", 4, 12);
    // The message type passed to the reader is matched without regard to case or surrounding
    // spaces.
    const auto parsed = imTryParseReplyPayload(written, " Reply ");
    ASSERT_TRUE(parsed);
    // The ids were given as 8, 3 and come back sorted, because the writer orders them.
    EXPECT_EQ(*parsed, (ImReplyParsed{"hi", 12, 4, "image", "[图片]", {3, 8}, false}));
}

TEST(ImReplyPayloadTest, ReadingRules)
{
    struct Case
    {
        const char *what;
        const char *content;
        const char *type;
        std::optional<ImReplyParsed> expected;
    };
    // A reply needs a non-blank text body and a quoted id that is positive after truncation; the
    // rest has defaults. The reader leaves the order and repeats of ids alone, so 5, 2, 5 stays,
    // whereas the writer sorts and merges them. Null elements are skipped, but a text element
    // fails the whole reply. The alias list is used when the main one is null. A mention-all flag
    // counts just as the JSON value true.
    const Case cases[] = {
        {"defaults", R"({"body":"x","reply_to_message_id":3})", "reply", ImReplyParsed{"x", 3, 0, "text", "", {}, false}},
        {"blank type becomes text", R"({"body":"x","reply_to_message_id":3,"reply_content_type":"  "})", "reply",
         ImReplyParsed{"x", 3, 0, "text", "", {}, false}},
        {"numbers truncate", R"({"body":"x","reply_to_message_id":3.7,"reply_sender_id":9.2})", "reply",
         ImReplyParsed{"x", 3, 9, "text", "", {}, false}},
        {"at_all counts", R"({"body":"x","reply_to_message_id":3,"at_all":true})", "reply",
         ImReplyParsed{"x", 3, 0, "text", "", {}, true}},
        {"mention_all as text is not a flag", R"({"body":"x","reply_to_message_id":3,"mention_all":"true"})", "reply",
         ImReplyParsed{"x", 3, 0, "text", "", {}, false}},
        {"ids kept in order, nulls and non-positive dropped",
         R"({"body":"x","reply_to_message_id":3,"mentioned_user_ids":[5,null,0,2,5,-1]})", "reply",
         ImReplyParsed{"x", 3, 0, "text", "", {5, 2, 5}, false}},
        {"alias ids", R"({"body":"x","reply_to_message_id":3,"mentioned_user_ids":null,"mention_user_ids":[4]})", "reply",
         ImReplyParsed{"x", 3, 0, "text", "", {4}, false}},
        {"a text id element fails", R"({"body":"x","reply_to_message_id":3,"mentioned_user_ids":[4,"5"]})", "reply",
         std::nullopt},
        {"blank body", R"({"body":"  ","reply_to_message_id":3})", "reply", std::nullopt},
        {"no quoted id", R"({"body":"x","reply_to_message_id":0})", "reply", std::nullopt},
        {"quoted id as text", R"({"body":"x","reply_to_message_id":"3"})", "reply", std::nullopt},
        {"body as number", R"({"body":1,"reply_to_message_id":3})", "reply", std::nullopt},
        {"another type", R"({"body":"x","reply_to_message_id":3})", "text", std::nullopt},
        {"not an object", "x", "reply", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imTryParseReplyPayload(c.content, c.type), c.expected) << c.what;
}

TEST(ImMediaUrlTest, ResolvesPathsOnTheServiceAndKeepsOnlyWebUrls)
{
    struct Case
    {
        const char *input;
        const char *base;
        const char *expected;
    };
    // Base and path are joined with one slash, whether or not either side has its own. A path
    // starting with two slashes is appended to the service address, so it cannot lead to another
    // host. A colon after a slash does not make a scheme, so files/a:b.png is a path, while C: at
    // the start counts as one and is refused. A complete web address comes back as written, with
    // its capitals and spaces.
    const Case cases[] = {
        {"files/a.png", "https://api.test/", "https://api.test/files/a.png"},
        {"files/a.png", "https://api.test", "https://api.test/files/a.png"},
        {" /files/a.png ", "https://api.test/", "https://api.test/files/a.png"},
        {"files/a:b.png", "https://api.test", "https://api.test/files/a:b.png"},
        {"//other.test/x", "https://api.test", "https://api.test//other.test/x"},
        {"https://cdn.test/a.png", "https://api.test", "https://cdn.test/a.png"},
        {"HTTP://cdn.test/a b.png", "https://api.test", "HTTP://cdn.test/a b.png"},
        {"", "https://api.test", ""},
        {"   ", "https://api.test", ""},
        // Anything but http and https is unusable: no local files, shares, resources or inline data.
        {"file:///etc/passwd", "https://api.test", ""},
        {"qrc:/images/logo.png", "https://api.test", ""},
        {"data:image/png;base64,AAAA", "https://api.test", ""},
        {"smb://server/share/a.png", "https://api.test", ""},
        {"blob:https://cdn.test/1", "https://api.test", ""},
        {"C:\\Users\\a.png", "https://api.test", ""},
        {"http:/no-host", "https://api.test", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imResolveMediaUrl(c.input, c.base), QString(c.expected)) << c.input;
    // Called without a base, the function uses its default, so just the end of the result is
    // checked.
    EXPECT_TRUE(imResolveMediaUrl("a.png").endsWith("/a.png"));
}

} // namespace
} // namespace velmora::im
