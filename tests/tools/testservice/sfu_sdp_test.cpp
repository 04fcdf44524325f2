// The SFU's rewriting of its own SDP: the publishers' stream ids in either form, webrtcbin's own lines gone.

#include "sfu_sdp.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using velmora::testservice::SfuMsidForm;
using velmora::testservice::sfuDescribeForwardedTracks;
using velmora::testservice::sfuMediaIds;

namespace {

const QString kOffer = u"v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE video0 audio1\r\n"
                       "a=msid-semantic: WMS webrtcbin\r\n"
                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:video0\r\na=sendonly\r\n"
                       "a=ssrc:111 msid:webrtcbin track0\r\na=ssrc:111 cname:x\r\n"
                       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio1\r\na=inactive\r\na=msid:old t\r\n"_s;

TEST(SfuSdpTest, NamesEachForwardedTrackByItsPublisherInTheChosenForm)
{
    EXPECT_EQ(sfuMediaIds(kOffer), (QStringList{u"video0"_s, u"audio1"_s}));
    const QList<velmora::testservice::SfuSentTrack> tracks{{u"video0"_s, u"591u1002"_s, u"591u1002-video"_s, 4242}};

    const QString attribute = sfuDescribeForwardedTracks(kOffer, tracks, SfuMsidForm::Attribute);
    EXPECT_TRUE(attribute.contains(u"a=msid-semantic: WMS 591u1002\r\n"_s));
    EXPECT_TRUE(attribute.contains(u"a=mid:video0\r\na=sendonly\r\na=msid:591u1002 591u1002-video\r\n"
                                   "a=ssrc:4242 cname:591u1002\r\nm=audio"_s));
    EXPECT_FALSE(attribute.contains(u"webrtcbin"_s));
    EXPECT_FALSE(attribute.contains(u"a=msid:old"_s)) << "a section without a forwarded track names no stream";

    const QString ssrc = sfuDescribeForwardedTracks(kOffer, tracks, SfuMsidForm::SsrcLine);
    EXPECT_TRUE(ssrc.contains(u"a=ssrc:4242 cname:591u1002\r\na=ssrc:4242 msid:591u1002 591u1002-video\r\n"_s));
    EXPECT_FALSE(ssrc.contains(u"a=msid:"_s));
    EXPECT_TRUE(ssrc.endsWith(u"a=inactive\r\n"_s));
}

} // namespace
