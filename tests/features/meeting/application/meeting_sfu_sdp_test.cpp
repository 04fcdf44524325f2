// The readers that find a remote track's publisher in stream ids and SDP text, as tables of cases.

#include "features/meeting/application/meeting_sfu_sdp.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace velmora::meeting;

namespace {

using Uid = std::optional<qint64>;

TEST(MeetingSfuSdpTest, StreamIdsNameTheirUser)
{
    const std::pair<const char *, Uid> cases[] = {
        {"591u42", 42},         {"  591u42\t", 42}, {"591U42", std::nullopt}, {"x591u42", std::nullopt},
        {"591u", std::nullopt}, {"591u4a", std::nullopt}, {"", std::nullopt},
        {"591u99999999999999999999", std::nullopt}, // does not fit 64 bits
    };
    for (const auto &[text, uid] : cases)
        EXPECT_EQ(parseUidFrom591uStreamId(QString::fromUtf8(text)), uid) << text;
}

TEST(MeetingSfuSdpTest, MergingKeepsTheNonBlankTextsOnePerLine)
{
    EXPECT_EQ(mergeSdpText(u"a\n"_s, u"  "_s), u"a\n"_s);
    EXPECT_EQ(mergeSdpText(u" \n"_s, u"b"_s), u"b"_s);
    EXPECT_EQ(mergeSdpText(u"a \r\n"_s, u"\n b \n"_s), u"a\nb"_s);
}

TEST(MeetingSfuSdpTest, ReadersFindThePublisherOfATrackOrAMid)
{
    const QString sdp = u"v=0\r\n"
                        "a=msid-semantic: WMS 591u7 591u8\r\n"
                        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                        "a=mid:0\r\n"
                        "a=msid:591u7 trk-a7\r\n"
                        "a=ssrc:1111 msid:591u7 trk-a7\r\n"
                        "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                        "a=mid:1\r\n"
                        "a=ssrc:2222 msid:591u8 trk-v8\r\n"
                        "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                        "a=mid:2\r\n"
                        "a=msid:591u8 trk-v8b\r\n"_s;
    struct Case
    {
        const char *name;
        Uid (*reader)(const QString &, const QString &);
        const char *key;
        Uid uid;
    };
    const Case cases[] = {
        {"a=msid by track", uidFromRemoteSdpTrackId, "trk-a7", 7},
        {"a=msid, unknown track", uidFromRemoteSdpTrackId, "trk-zz", std::nullopt},
        {"a=msid, empty track", uidFromRemoteSdpTrackId, "", std::nullopt},
        {"ssrc by track", uidFromRemoteSdpSsrcMsid, "trk-v8", 8},
        {"ssrc, unknown track", uidFromRemoteSdpSsrcMsid, "trk-zz", std::nullopt},
        {"media block by mid", uidFromRemoteSdpMBlockForMid, "2", 8},
        {"media block, mid without a=msid", uidFromRemoteSdpMBlockForMid, "1", std::nullopt},
        {"media block, blank mid", uidFromRemoteSdpMBlockForMid, " ", std::nullopt},
        {"mid scan", uidFromRemoteSdpMid, "0", 7},
        {"mid scan, unknown mid", uidFromRemoteSdpMid, "9", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.reader(sdp, QString::fromUtf8(c.key)), c.uid) << c.name;

    // Two publishers: neither single-publisher reader guesses.
    EXPECT_EQ(unique591uMsidPublisher(sdp), std::nullopt);
    EXPECT_EQ(unique591uFromAnyMsidInSdp(sdp), std::nullopt);
}

TEST(MeetingSfuSdpTest, MsidLookupEdgeCases)
{
    // A stream-only a=msid line with a user answers for any track; one without a user is passed over.
    EXPECT_EQ(uidFromRemoteSdpTrackId(u"a=msid:foo\na=msid:591u3\n"_s, u"any"_s), Uid(3));
    // A line naming the track ends the search, also when its stream carries no user.
    EXPECT_EQ(uidFromRemoteSdpTrackId(u"a=msid:foo t1\na=msid:591u3 t1\n"_s, u"t1"_s), std::nullopt);
    // Lines of other tracks are passed over.
    EXPECT_EQ(uidFromRemoteSdpTrackId(u"a=msid:591u2 t2\na=msid:591u3 t0 t1\n"_s, u"t1"_s), Uid(3));
    // The block's mid is its last a=mid line.
    EXPECT_EQ(uidFromRemoteSdpMBlockForMid(u"m=audio\na=mid:x\na=mid:y\na=msid:591u5 t\n"_s, u"y"_s), Uid(5));
    EXPECT_EQ(uidFromRemoteSdpMBlockForMid(u"m=audio\na=mid:x\na=mid:y\na=msid:591u5 t\n"_s, u"x"_s), std::nullopt);
    // "m=" ends the current mid of the scan.
    EXPECT_EQ(uidFromRemoteSdpMid(u"a=mid:0\nm=video\na=msid:591u5 t\n"_s, u"0"_s), std::nullopt);
}

TEST(MeetingSfuSdpTest, ASinglePublisherIsFoundByItsLinesOrItsTokens)
{
    EXPECT_EQ(unique591uMsidPublisher(u"a=msid:591u4 a\na=msid:591u4 v\n"_s), Uid(4));
    EXPECT_EQ(unique591uMsidPublisher(u"a=ssrc:1 msid:591u4 a\n"_s), std::nullopt);
    EXPECT_EQ(unique591uFromAnyMsidInSdp(u"a=ssrc:1 msid:591u4 a\na=ssrc:2 msid:591u4 v\n"_s), Uid(4));
    EXPECT_EQ(unique591uFromAnyMsidInSdp(u"a=ssrc:1 msid:591u4 a\na=ssrc:2 msid:591u5 v\n"_s), std::nullopt);
    EXPECT_EQ(unique591uFromAnyMsidInSdp(u"a=ssrc:1 msid:591u4x a\n"_s), std::nullopt);
}

} // namespace
