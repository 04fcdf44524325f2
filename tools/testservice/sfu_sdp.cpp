#include "sfu_sdp.h"

namespace velmora::testservice {
namespace {

QStringList sdpLines(const QString &sdp)
{
    QStringList lines;
    for (QString line : sdp.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

const SfuSentTrack *trackOf(const QList<SfuSentTrack> &tracks, const QString &mid)
{
    for (const SfuSentTrack &track : tracks) {
        if (track.mid == mid)
            return &track;
    }
    return nullptr;
}

} // namespace

QStringList sfuMediaIds(const QString &sdp)
{
    QStringList mids;
    for (const QString &line : sdpLines(sdp)) {
        if (line.startsWith(u"m="))
            mids.append(QString());
        else if (line.startsWith(u"a=mid:") && !mids.isEmpty())
            mids.last() = line.mid(6).trimmed();
    }
    return mids;
}

QString sfuDescribeForwardedTracks(const QString &sdp, const QList<SfuSentTrack> &tracks, SfuMsidForm form)
{
    const QStringList lines = sdpLines(sdp);
    // The sections: the session part first, then one list of lines per media section.
    QList<QStringList> sections{{}};
    for (const QString &line : lines) {
        if (line.startsWith(u"m="))
            sections.append(QStringList());
        sections.last().append(line);
    }

    QStringList streams;
    for (const SfuSentTrack &track : tracks) {
        if (!streams.contains(track.streamId))
            streams.append(track.streamId);
    }

    QStringList out;
    for (const QString &line : std::as_const(sections.first())) {
        if (!line.startsWith(u"a=msid-semantic"))
            out.append(line);
    }
    out.append(u"a=msid-semantic: WMS"_qs + (streams.isEmpty() ? QString() : u" "_qs + streams.join(u' ')));

    for (qsizetype i = 1; i < sections.size(); ++i) {
        QString mid;
        for (const QString &line : std::as_const(sections[i])) {
            if (line.startsWith(u"a=mid:"))
                mid = line.mid(6).trimmed();
        }
        const SfuSentTrack *track = trackOf(tracks, mid);
        for (const QString &line : std::as_const(sections[i])) {
            if (line.startsWith(u"a=msid:") || line.startsWith(u"a=ssrc:") || line.startsWith(u"a=ssrc-group:"))
                continue;
            out.append(line);
        }
        if (!track)
            continue;
        const QString ssrc = QString::number(track->ssrc);
        const QString msid = track->streamId + u' ' + track->trackId;
        if (form == SfuMsidForm::Attribute)
            out.append(u"a=msid:"_qs + msid);
        if (track->ssrc != 0) {
            out.append(u"a=ssrc:"_qs + ssrc + u" cname:"_qs + track->streamId);
            if (form == SfuMsidForm::SsrcLine)
                out.append(u"a=ssrc:"_qs + ssrc + u" msid:"_qs + msid);
        }
    }
    return out.join(u"\r\n"_qs) + u"\r\n"_qs;
}

} // namespace velmora::testservice
