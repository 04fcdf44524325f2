#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::testservice {

// How an offer of the SFU names the stream of each forwarded track.
enum class SfuMsidForm {
    Attribute, // "a=msid:<stream> <track>" (with "a=ssrc:<ssrc> cname:" for demultiplexing)
    SsrcLine, // "a=ssrc:<ssrc> msid:<stream> <track>" only
};

// A track that the SFU sends on one media section of a subscriber's connection.
struct SfuSentTrack
{
    QString mid;
    QString streamId; // "591u<publisher's user id>"
    QString trackId;
    quint32 ssrc = 0; // the publisher's, forwarded as it is
};

// A track that a member's offer says it will send: the section's first SSRC, and the codec that the SFU's
// answer accepts first for it (what the sender will use).
struct SfuAnnouncedTrack
{
    QString mid;
    QString kind; // "audio" or "video"
    quint32 ssrc = 0;
    int payloadType = 0;
    QString encodingName; // as the SDP writes it ("VP8", "opus")
    int clockRate = 0;
    int channels = 0; // 0 when the SDP names none
};

// The id under which `offer` (a member's) has the audio level of what she sends ride in her audio packets (the RTP
// header extension "urn:ietf:params:rtp-hdrext:ssrc-audio-level"); 0 when it has none.
int sfuAudioLevelExtension(const QString &offer);

// `answer` with that extension accepted, under the offer's id, in each audio section of the offer that names it:
// the member's stack then sends the level of each packet, which the SFU reads to find who speaks (webrtcbin's own
// answer accepts no header extension). Line ends are CRLF.
QString sfuWithAudioLevels(const QString &answer, const QString &offer);

// The tracks that `offer` announces in its sending sections (sendrecv or sendonly, with an SSRC) that
// `answer` accepts (a port other than 0, and a codec of its own). A section without an SSRC line, or whose
// sender has no track yet (its stream named "-"), is left out: its stream is known only once its packets
// arrive.
QList<SfuAnnouncedTrack> sfuAnnouncedTracks(const QString &offer, const QString &answer);

// The media ids of an SDP text, one per media section, "" for a section without one.
QStringList sfuMediaIds(const QString &sdp);

// `sdp` with the media ids of `like`'s sections, position by position, where the two sections are of the
// same kind (in "a=mid:" and in the BUNDLE group); later sections keep theirs. `sdp` as it is when a new
// id would name two sections. Line ends are CRLF.
QString sfuRenameMediaIds(const QString &sdp, const QString &like);

// `offer` (a member's) with each receive-only media section made send-recv. webrtcbin never changes the
// direction of a section once negotiated, while a member's stack turns a receive-only section of its own
// send-recv when it starts to send on it: set this way, the section is negotiated both ways from the start,
// and the member's later send-recv offer changes nothing. Line ends are CRLF.
QString sfuReceiveOnlyAsBothWays(const QString &offer);

// `answer` (webrtcbin's, to sfuReceiveOnlyAsBothWays(offer)) with the direction of each media section that
// `offer` restricts cut to what it allows: sending where the offer receives, receiving where it sends
// ("inactive" when neither is left). Line ends are CRLF.
QString sfuAnswerAsOffered(const QString &answer, const QString &offer);

// `answer` (a member's, to the SFU's `offer`) with each media section in which the offer only receives
// read as sending where the member answered "inactive": the member's own sections stay negotiated as
// sections she sends on while she sends nothing (webrtcbin would take "inactive" for a change of direction).
// Line ends are CRLF.
QString sfuInactiveAsSending(const QString &answer, const QString &offer);

// The SDP text that the SFU sends for its own description: the stream and track ids that webrtcbin wrote
// are replaced by the publishers' (every "a=msid:", "a=ssrc:" and "a=ssrc-group:" line of a media section
// goes), in the chosen form, for the sections that carry a forwarded track; the session names every stream in
// "a=msid-semantic: WMS". Line ends are CRLF.
QString sfuDescribeForwardedTracks(const QString &sdp, const QList<SfuSentTrack> &tracks, SfuMsidForm form);

} // namespace velmora::testservice
