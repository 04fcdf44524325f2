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

// The media ids of an SDP text, one per media section, "" for a section without one.
QStringList sfuMediaIds(const QString &sdp);

// The SDP text that the SFU sends for its own description: the stream and track ids that webrtcbin wrote
// are replaced by the publishers' (every "a=msid:", "a=ssrc:" and "a=ssrc-group:" line of a media section
// goes), in the chosen form, for the sections that carry a forwarded track; the session names every stream in
// "a=msid-semantic: WMS". Line ends are CRLF.
QString sfuDescribeForwardedTracks(const QString &sdp, const QList<SfuSentTrack> &tracks, SfuMsidForm form);

} // namespace velmora::testservice
