#include "core/log/log.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace velmora::log {
namespace {

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetThrottle();
        setMonotonicClock([this] { return m_now; });
        setSink([this](const QString &line) { m_lines.append(line); });
    }

    void TearDown() override
    {
        setSink({});
        setMonotonicClock({});
        resetThrottle();
    }

    qint64 m_now = 1'000'000;
    QStringList m_lines;
};

TEST_F(LogTest, WritesAreaEventAndFieldsOfEveryValueType)
{
    const QString text = QStringLiteral("hello");
    write(u"meeting_in_call", u"firstFrame watchdog rebind",
          {{QStringLiteral("uid"), qint64(42)},
           {QStringLiteral("n"), -7},
           {QStringLiteral("ok"), true},
           {QStringLiteral("off"), false},
           {QStringLiteral("ratio"), 0.25},
           {QStringLiteral("s"), text},
           {QStringLiteral("v"), QStringView(text).left(2)},
           {QStringLiteral("c"), "中文"},
           {QStringLiteral("u"), u"wide"},
           {QStringLiteral("b"), QByteArray("bytes")},
           {QStringLiteral("empty"), ""}});
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [meeting_in_call] firstFrame watchdog rebind uid=42 n=-7 ok=true "
                                         "off=false ratio=0.25 s=hello v=he c=中文 u=wide b=bytes empty="));
}

TEST_F(LogTest, WritesEventWithoutFieldsAndRawText)
{
    write(u"router", u"ready");
    writeRaw(u"webrtc", u"setTrackEnabled skipped id= reason=empty_or_disposed");
    EXPECT_EQ(m_lines, (QStringList{QStringLiteral("[velmorax] [router] ready"),
                                    QStringLiteral("[velmorax] [webrtc] setTrackEnabled skipped id= reason=empty_or_disposed")}));
}

TEST_F(LogTest, LineBreaksInsideValuesStayOnOneLine)
{
    write(u"im", u"body", {{QStringLiteral("text"), "a\nb\r\nc"}});
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [im] body text=a\\nb\\r\\nc"));
}

TEST_F(LogTest, ControlAndDirectionCharactersInsideValuesAreEscaped)
{
    // A peer's name that would clear the terminal, ring its bell, tab the line apart or turn the rest
    // of the line around: each shows as an escape, and the text around it as it is.
    const QString name = QStringLiteral("a\x1b[2Jb\x07" "c\td\x7f\u0085e\u202Ef\u2066g\u200Fh\u2028i\u061Cj中文");
    write(u"im", u"peer", {{QStringLiteral("name"), name}});
    writeRaw(u"im", QStringLiteral("raw \x1b]0;title\x07"));
    ASSERT_EQ(m_lines.size(), 2);
    EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [im] peer name=a\\u001b[2Jb\\u0007c\\td\\u007f\\u0085e\\u202ef"
                                         "\\u2066g\\u200fh\\u2028i\\u061cj中文"));
    EXPECT_EQ(m_lines[1], QStringLiteral("[velmorax] [im] raw \\u001b]0;title\\u0007"));
}

TEST_F(LogTest, ValuesOfSecretKeysAreRedacted)
{
    const char *secretKeys[] = {"token",         "access_token", "refresh_token", "password", "Authorization",
                                "client_secret", "joinToken",    "X-Api-Key",     "cookie",   "new_password"};
    for (const char *key : secretKeys) {
        m_lines.clear();
        write(u"auth", u"stored", {{QString::fromLatin1(key), "s3cr3t value"}, {QStringLiteral("uid"), 5}});
        ASSERT_EQ(m_lines.size(), 1) << key;
        EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [auth] stored ") + QString::fromLatin1(key)
                                  + QStringLiteral("=<redacted> uid=5"))
            << key;
    }
}

struct RedactionCase
{
    const char *name;
    const char16_t *input;
    const char16_t *expected;
};

class RedactionTest : public LogTest, public ::testing::WithParamInterface<RedactionCase>
{};

TEST_P(RedactionTest, RawTextIsRedacted)
{
    const RedactionCase &c = GetParam();
    writeRaw(u"net", QStringView(c.input));
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [net] ") + QString::fromUtf16(c.expected));
    EXPECT_EQ(redacted(QStringView(c.input)), QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactionTest,
    ::testing::Values(
        RedactionCase{"query", u"open url=wss://h.example/im/ws?token=abc.def&x=1 done",
                      u"open url=wss://h.example/im/ws?token=<redacted>&x=1 done"},
        RedactionCase{"queryLater", u"open https://h/x?a=1&access_token=zz#frag",
                      u"open https://h/x?a=1&access_token=<redacted>#frag"},
        RedactionCase{"queryCase", u"GET /im/ws?room_id=3&Refresh_Token=q",
                      u"GET /im/ws?room_id=3&Refresh_Token=<redacted>"},
        RedactionCase{"bearer", u"header Bearer eyJhbGciOi.x.y sent", u"header Bearer <redacted> sent"},
        RedactionCase{"bearerLower", u"auth=bearer abc", u"auth=<redacted>"},
        RedactionCase{"authorizationHeader", u"req Authorization: Basic dXNlcjpwYXNz next",
                      u"req Authorization: <redacted> next"},
        RedactionCase{"plainPair", u"login password=hunter2 user=bob", u"login password=<redacted> user=bob"},
        RedactionCase{"json", u"body {\"login_id\":\"bob\",\"password\":\"p a\\\"ss\",\"n\":1}",
                      u"body {\"login_id\":\"bob\",\"password\":<redacted>,\"n\":1}"},
        RedactionCase{"userInfo", u"proxy http://user:pa55@10.0.0.1:8080/", u"proxy http://user:<redacted>@10.0.0.1:8080/"},
        RedactionCase{"untouched", u"setTrackEnabled skipped id=t1 code=E1 msg=refused",
                      u"setTrackEnabled skipped id=t1 code=E1 msg=refused"},
        RedactionCase{"noSecrets", u"rebind uid=7 url=https://h/x?room_id=3", u"rebind uid=7 url=https://h/x?room_id=3"}),
    [](const ::testing::TestParamInfo<RedactionCase> &info) { return std::string(info.param.name); });

TEST_F(LogTest, TheLengthOfASecretIsWritten)
{
    write(u"im_rtc", u"sfu_connect", {{QStringLiteral("token_len"), 24}, {QStringLiteral("password-length"), 8}});
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [im_rtc] sfu_connect token_len=24 password-length=8"));
}

TEST_F(LogTest, UrlInsideFieldValueIsRedacted)
{
    write(u"im_ws", u"connect", {{QStringLiteral("url"), "wss://api.example/im/ws?token=abc"}});
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_EQ(m_lines[0], QStringLiteral("[velmorax] [im_ws] connect url=wss://api.example/im/ws?token=<redacted>"));
}

TEST_F(LogTest, BurstIsThrottledPerAreaAndEventAndTheDropCountIsReportedNext)
{
    for (int i = 0; i < kThrottleMaxLines + 5; ++i)
        write(u"sfu", u"candidate", {{QStringLiteral("i"), i}});
    // Another event of the same area and the same event of another area are counted on their own.
    write(u"sfu", u"offer");
    write(u"meeting", u"candidate");
    ASSERT_EQ(m_lines.size(), kThrottleMaxLines + 2);
    EXPECT_EQ(m_lines[kThrottleMaxLines - 1],
              QStringLiteral("[velmorax] [sfu] candidate i=") + QString::number(kThrottleMaxLines - 1));

    m_now += kThrottleWindowMs - 1;
    write(u"sfu", u"candidate", {{QStringLiteral("i"), 99}});
    EXPECT_EQ(m_lines.size(), kThrottleMaxLines + 2) << "still inside the window";

    m_now += 1;
    write(u"sfu", u"candidate", {{QStringLiteral("i"), 100}});
    write(u"sfu", u"candidate", {{QStringLiteral("i"), 101}});
    ASSERT_EQ(m_lines.size(), kThrottleMaxLines + 4);
    EXPECT_EQ(m_lines[kThrottleMaxLines + 2], QStringLiteral("[velmorax] [sfu] candidate i=100 suppressed=6"));
    EXPECT_EQ(m_lines[kThrottleMaxLines + 3], QStringLiteral("[velmorax] [sfu] candidate i=101"));
}

TEST_F(LogTest, RawLinesAreThrottledByTheirFirstWord)
{
    for (int i = 0; i < kThrottleMaxLines + 1; ++i)
        writeRaw(u"webrtc", QStringLiteral("setTrackEnabled skipped id=%1").arg(i));
    writeRaw(u"webrtc", u"other line");
    ASSERT_EQ(m_lines.size(), kThrottleMaxLines + 1);
    EXPECT_EQ(m_lines.last(), QStringLiteral("[velmorax] [webrtc] other line"));

    m_now += kThrottleWindowMs;
    writeRaw(u"webrtc", u"setTrackEnabled error id=x boom");
    EXPECT_EQ(m_lines.last(), QStringLiteral("[velmorax] [webrtc] setTrackEnabled error id=x boom suppressed=1"));
}

TEST_F(LogTest, ThrowingSinkDoesNotReachTheCaller)
{
    setSink([](const QString &) { throw std::runtime_error("sink broke"); });
    EXPECT_NO_THROW(write(u"a", u"b"));
    EXPECT_NO_THROW(writeRaw(u"a", u"b"));
}

} // namespace
} // namespace velmora::log
