// The SFU's rewriting of its own SDP: the publishers' stream ids in either form, webrtcbin's own lines gone;
// the media ids of an offer given up after a glare taken over by the next; a member's receive-only sections
// set on the connection as send-recv, answered as she offered them and kept sending through her answers; and the tracks that a member's offer
// announces, with the codec the SFU's answer accepts.

#include "sfu_sdp.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using velmora::testservice::SfuMsidForm;
using velmora::testservice::sfuAnnouncedTracks;
using velmora::testservice::sfuAnswerAsOffered;
using velmora::testservice::sfuDescribeForwardedTracks;
using velmora::testservice::sfuInactiveAsSending;
using velmora::testservice::sfuMediaIds;
using velmora::testservice::sfuReceiveOnlyAsBothWays;
using velmora::testservice::sfuRenameMediaIds;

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

// A member's offer as the client's stack writes it: audio with its SSRC, video with its retransmission
// group, then a section it only receives, one without SSRC lines, and one the answer rejects.
const QString kMemberOffer = u"v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                             "m=audio 9 UDP/TLS/RTP/SAVPF 111 63\r\na=mid:0\r\na=sendrecv\r\n"
                             "a=rtpmap:111 opus/48000/2\r\na=ssrc:1111 cname:c\r\na=ssrc:1111 msid:s a\r\n"
                             "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98\r\na=mid:1\r\na=sendonly\r\n"
                             "a=rtpmap:96 VP8/90000\r\na=rtpmap:97 rtx/90000\r\na=rtpmap:98 VP9/90000\r\n"
                             "a=ssrc-group:FID 2222 3333\r\na=ssrc:3333 cname:c\r\na=ssrc:2222 cname:c\r\n"
                             "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:2\r\na=recvonly\r\na=rtpmap:96 VP8/90000\r\n"
                             "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:3\r\na=sendrecv\r\na=rtpmap:96 VP8/90000\r\n"
                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:4\r\na=sendonly\r\na=rtpmap:111 opus/48000/2\r\n"
                             "a=ssrc:5555 cname:c\r\n"_s;
// The SFU's answer: VP9 first for the video, the last section rejected.
const QString kSfuAnswer = u"v=0\r\no=- 3 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                           "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=recvonly\r\na=rtpmap:111 OPUS/48000/2\r\n"
                           "m=video 9 UDP/TLS/RTP/SAVPF 98 96\r\na=mid:1\r\na=recvonly\r\n"
                           "a=rtpmap:98 VP9/90000\r\na=rtpmap:96 VP8/90000\r\n"
                           "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:2\r\na=sendonly\r\na=rtpmap:96 VP8/90000\r\n"
                           "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:3\r\na=recvonly\r\na=rtpmap:96 VP8/90000\r\n"
                           "m=audio 0 UDP/TLS/RTP/SAVPF 111\r\na=mid:4\r\na=inactive\r\n"_s;

// webrtcbin names sections that are not negotiated yet anew in every offer; the next offer after a glare
// names them as the given-up one did, which the client applied. Sections of another kind keep their ids,
// and nothing changes where a new id would name two sections.
TEST(SfuSdpTest, AnOfferTakesTheMediaIdsOfTheSectionsOfAnEarlierOne)
{
    const QString earlier = u"v=0\r\na=group:BUNDLE 0 audio2 video3\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\n"
                            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio2\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:video3\r\n"_s;
    const QString next = u"v=0\r\na=group:BUNDLE 0 audio4 video5 audio6\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\n"
                         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio4\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:video5\r\n"
                         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio6\r\n"_s;
    const QString renamed = sfuRenameMediaIds(next, earlier);
    EXPECT_EQ(sfuMediaIds(renamed), (QStringList{u"0"_s, u"audio2"_s, u"video3"_s, u"audio6"_s}));
    EXPECT_TRUE(renamed.contains(u"a=group:BUNDLE 0 audio2 video3 audio6\r\n"_s)) << qPrintable(renamed);

    QString otherKind = earlier;
    otherKind.replace(u"m=audio"_s, u"m=video"_s);
    EXPECT_EQ(sfuMediaIds(sfuRenameMediaIds(next, otherKind)), (QStringList{u"0"_s, u"audio4"_s, u"video3"_s, u"audio6"_s}));
    QString clash = earlier;
    clash.replace(u"audio2"_s, u"audio6"_s);
    EXPECT_EQ(sfuRenameMediaIds(next, clash), next);
}

// One media section's direction line, "" for none, after the section's id.
QString oneSection(const QString &direction)
{
    return u"v=0\r\ns=-\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"_s
           + (direction.isEmpty() ? QString() : u"a="_s + direction + u"\r\n"_s) + u"a=rtpmap:111 opus/48000/2\r\n"_s;
}

// A member's receive-only section reaches webrtcbin as send-recv, so that her sending on it later changes
// nothing there; whatever webrtcbin answers, the member gets an answer that her offer allows.
TEST(SfuSdpTest, AReceiveOnlySectionIsSetBothWaysAndAnsweredAsOffered)
{
    struct Case
    {
        QString offered, setOnConnection, webrtcbinAnswers, answered;
    };
    const Case cases[] = {
        {u"recvonly"_s, u"sendrecv"_s, u"sendrecv"_s, u"sendonly"_s},
        {u"recvonly"_s, u"sendrecv"_s, u"recvonly"_s, u"inactive"_s},
        {u"sendrecv"_s, u"sendrecv"_s, u"recvonly"_s, u"recvonly"_s},
        {u""_s, u""_s, u"recvonly"_s, u"recvonly"_s},
        {u"sendonly"_s, u"sendonly"_s, u"recvonly"_s, u"recvonly"_s},
        {u"sendonly"_s, u"sendonly"_s, u"sendrecv"_s, u"recvonly"_s},
        {u"inactive"_s, u"inactive"_s, u"inactive"_s, u"inactive"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.offered + u" / "_s + c.webrtcbinAnswers));
        EXPECT_EQ(sfuReceiveOnlyAsBothWays(oneSection(c.offered)), oneSection(c.setOnConnection));
        EXPECT_EQ(sfuAnswerAsOffered(oneSection(c.webrtcbinAnswers), oneSection(c.offered)), oneSection(c.answered));
    }

    // The member's answer to an offer of the SFU: where the SFU only receives, her "inactive" reads as
    // sending, so that her section keeps its direction on the connection; nothing else changes.
    struct AnswerCase
    {
        QString sfuOffers, memberAnswers, applied;
    };
    const AnswerCase answerCases[] = {
        {u"recvonly"_s, u"inactive"_s, u"sendonly"_s},
        {u"recvonly"_s, u"sendonly"_s, u"sendonly"_s},
        {u"sendonly"_s, u"inactive"_s, u"inactive"_s},
        {u"sendrecv"_s, u"inactive"_s, u"inactive"_s},
        {u"inactive"_s, u"inactive"_s, u"inactive"_s},
    };
    for (const AnswerCase &c : answerCases) {
        SCOPED_TRACE(qPrintable(c.sfuOffers + u" / "_s + c.memberAnswers));
        EXPECT_EQ(sfuInactiveAsSending(oneSection(c.memberAnswers), oneSection(c.sfuOffers)), oneSection(c.applied));
    }

    // In a whole offer only the receive-only section changes, and an answer that fits stays as it is.
    QString bothWays = kMemberOffer;
    bothWays.replace(u"a=mid:2\r\na=recvonly"_s, u"a=mid:2\r\na=sendrecv"_s);
    EXPECT_EQ(sfuReceiveOnlyAsBothWays(kMemberOffer), bothWays);
    EXPECT_EQ(sfuAnswerAsOffered(kSfuAnswer, kMemberOffer), kSfuAnswer);
    QString sendsBack = kSfuAnswer;
    sendsBack.replace(u"a=mid:2\r\na=sendonly"_s, u"a=mid:2\r\na=sendrecv"_s);
    EXPECT_EQ(sfuAnswerAsOffered(sendsBack, kMemberOffer), kSfuAnswer);
}

TEST(SfuSdpTest, AnOfferAnnouncesTheTracksItSendsWithTheCodecTheAnswerAccepts)
{
    const QList<velmora::testservice::SfuAnnouncedTrack> tracks = sfuAnnouncedTracks(kMemberOffer, kSfuAnswer);
    ASSERT_EQ(tracks.size(), 2) << "a received, an unnamed and a rejected section announce nothing";
    struct Expected
    {
        QString mid, kind;
        quint32 ssrc;
        int payloadType;
        QString encodingName;
        int clockRate, channels;
    };
    const Expected expected[] = {{u"0"_s, u"audio"_s, 1111, 111, u"OPUS"_s, 48000, 2},
                                 {u"1"_s, u"video"_s, 2222, 98, u"VP9"_s, 90000, 0}};
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].mid, expected[i].mid);
        EXPECT_EQ(tracks[i].kind, expected[i].kind);
        EXPECT_EQ(tracks[i].ssrc, expected[i].ssrc) << "the media's SSRC, not its retransmissions'";
        EXPECT_EQ(tracks[i].payloadType, expected[i].payloadType);
        EXPECT_EQ(tracks[i].encodingName, expected[i].encodingName);
        EXPECT_EQ(tracks[i].clockRate, expected[i].clockRate);
        EXPECT_EQ(tracks[i].channels, expected[i].channels);
    }
    EXPECT_TRUE(sfuAnnouncedTracks(kMemberOffer, QString()).isEmpty());

    // A sender that has no track yet names its stream "-", in either form: it announces nothing.
    for (const QString &trackless : {u"a=ssrc:1111 msid:- a"_s, u"a=msid:- a\r\na=ssrc:1111 msid:- a"_s}) {
        SCOPED_TRACE(trackless.toStdString());
        QString offer = kMemberOffer;
        offer.replace(u"a=ssrc:1111 msid:s a"_s, trackless);
        const QList<velmora::testservice::SfuAnnouncedTrack> announced = sfuAnnouncedTracks(offer, kSfuAnswer);
        ASSERT_EQ(announced.size(), 1);
        EXPECT_EQ(announced[0].mid, u"1"_s);
    }
}

} // namespace

namespace {

// The audio level that a member's packets carry: its id read from her offer, and accepted under it in each audio
// section of the answer whose offer names it (the video and the other audio sections stay as they were).
TEST(SfuSdpTest, TheAnswerAcceptsTheAudioLevelOfEachAudioSectionThatOffersIt)
{
    const QString offer = u"v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=sendrecv\r\n"
                          "a=extmap:1 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
                          "a=extmap:3 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
                          "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=extmap:3 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:2\r\na=recvonly\r\n"_s;
    const QString answer = u"v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=recvonly\r\n"
                           "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n"
                           "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:2\r\na=sendonly\r\n"_s;
    EXPECT_EQ(velmora::testservice::sfuAudioLevelExtension(offer), 3);
    EXPECT_EQ(velmora::testservice::sfuAudioLevelExtension(answer), 0);
    EXPECT_EQ(velmora::testservice::sfuWithAudioLevels(answer, offer),
              u"v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=extmap:3 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
              "a=mid:0\r\na=recvonly\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n"
              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:2\r\na=sendonly\r\n"_s);
}

} // namespace
