// The SFU session record as the service hands it out, and the peer connection's configuration built
// from it and from the build's own ICE servers.

#include "core/webrtc/im_sfu_session.h"

#include "core/json/json_read_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace velmora::webrtc {
namespace {

// Text that does not parse to an object gives an empty object here, so a typo in a literal shows
// up as missing fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(ImSfuSessionTest, ReadsTheServiceObject)
{
    // Strings are trimmed. Of the four servers only the two objects are kept, unchanged and in
    // order; the bare string and the number are dropped without an error.
    const auto session = ImSfuSession::fromJson(object(
        R"({"ws_url":"  wss://sfu.local/ws ","token":" tk ","ice_servers":["stun:x",{"urls":"turn:y","username":"u"},3,{"urls":"stun:z"}]})"));
    EXPECT_EQ(session.wsUrl, "wss://sfu.local/ws");
    EXPECT_EQ(session.token, "tk");
    ASSERT_EQ(session.iceServers.size(), 2);
    EXPECT_EQ(session.iceServers[0], object(R"({"urls":"turn:y","username":"u"})"));
    EXPECT_EQ(session.iceServers[1], object(R"({"urls":"stun:z"})"));
    EXPECT_TRUE(session.isValid());

    // Null, missing and a server list that is no list all read as empty, which makes the session
    // invalid but does not throw.
    const auto bare = ImSfuSession::fromJson(object(R"({"ws_url":null,"ice_servers":{"urls":"x"}})"));
    EXPECT_EQ(bare.wsUrl, "");
    EXPECT_EQ(bare.token, "");
    EXPECT_TRUE(bare.iceServers.isEmpty());
    EXPECT_FALSE(bare.isValid());

    // A token of blanks is empty once trimmed, and a URL alone does not make a session valid.
    EXPECT_FALSE(ImSfuSession::fromJson(object(R"({"ws_url":"ws://a","token":"  "})")).isValid());
    // Unlike null, a value of the wrong type is an error: neither field is converted to text.
    EXPECT_THROW(ImSfuSession::fromJson(object(R"({"ws_url":"ws://a","token":5})")), json::JsonReadError);
    EXPECT_THROW(ImSfuSession::fromJson(object(R"({"ws_url":["ws://a"],"token":"t"})")), json::JsonReadError);
}

TEST(ImSfuSessionTest, TheConfigurationListsThePublicStunEntryOnlyWithoutTheBuildsOwnServers)
{
    const QJsonObject turn = object(R"({"urls":"turn:session.example:3478","username":"u","credential":"c"})");
    const QJsonObject buildStun = object(R"({"urls":"stun:build.example:3478"})");
    struct Case
    {
        const char *name;
        QString buildList;
        bool dropPublicStun;
        // The expected servers in order: the build's own or the public entry first, the session's
        // last.
        QStringList urls;
    };
    // Text that holds no JSON list counts as nothing built in, so the public entry appears. A list
    // with one usable object replaces it, and the stray "x" beside that object is skipped.
    const Case cases[] = {
        {"nothing built in", QString(), false, {"stun:stun.l.google.com:19302", "turn:session.example:3478"}},
        {"dropped", QString(), true, {"turn:session.example:3478"}},
        {"the build's own", R"([{"urls":"stun:build.example:3478"}, "x"])", false,
         {"stun:build.example:3478", "turn:session.example:3478"}},
        {"not JSON", "[{", false, {"stun:stun.l.google.com:19302", "turn:session.example:3478"}},
        {"not a list", R"({"urls":"stun:a"})", false, {"stun:stun.l.google.com:19302", "turn:session.example:3478"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject configuration = ImSfuSession::rtcConfiguration(
            ImSfuSession::iceServersFromJsonText(c.buildList), c.dropPublicStun, {turn});
        // No other setting may slip into the configuration.
        ASSERT_EQ(configuration.keys(), QStringList{"iceServers"});
        QStringList urls;
        for (const QJsonValue &server : configuration.value("iceServers").toArray())
            urls.append(server.toObject().value("urls").toString());
        EXPECT_EQ(urls, c.urls);
        // Entries go to the stack as they came, credentials included.
        EXPECT_EQ(configuration.value("iceServers").toArray().last().toObject(), turn);
    }
    // Blanks around the list do no harm.
    EXPECT_EQ(ImSfuSession::iceServersFromJsonText("  [{\"urls\":\"stun:build.example:3478\"}] "),
              QList<QJsonObject>{buildStun});
}

} // namespace
} // namespace velmora::webrtc
