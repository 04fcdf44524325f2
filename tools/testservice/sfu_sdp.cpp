/*
 * Reads and rewrites SDP text line by line, without a parsed description object. The text is cut
 * into lines and grouped into sections that each begin at an "m=" line, and a rewrite joins its
 * lines again with CRLF. Two descriptions are compared section by section at the same position,
 * while forwarded tracks find their section by its media id. The direction rewrites share one
 * walker, withDirections, and differ only in the rule they hand it. The functions keep nothing
 * between calls, so the order of rewrites is the caller's to keep: for a member's offer the server
 * widens directions first, has the connection answer, then narrows that answer to the original
 * offer.
 */
#include "sfu_sdp.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace velmora::testservice {
namespace {

// Takes both LF and CRLF input. Empty lines are dropped, so the line end that closes the text
// leaves no empty last element, and the writers can add exactly one CRLF at the end.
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

// The media sections of an SDP text, each as its lines from its "m=" line on.
QList<QStringList> mediaSections(const QString &sdp)
{
    QList<QStringList> sections;
    for (const QString &line : sdpLines(sdp)) {
        if (line.startsWith(u"m="))
            sections.append(QStringList());
        // Lines before the first "m=" belong to the session and are skipped here. A section is
        // therefore never empty and its first() is the "m=" line, which callers use without a
        // check.
        if (!sections.isEmpty())
            sections.last().append(line);
    }
    return sections;
}

// `name` is the whole prefix with its separator: "a=mid:" on "a=mid:0" gives "0". The first match
// wins, and a missing attribute cannot be told from one with an empty value.
QString attributeValue(const QStringList &section, QStringView name)
{
    for (const QString &line : section) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed();
    }
    return {};
}

// A media section's direction: whether its writer sends and receives on it.
struct Direction
{
    // Both true is what SDP means by a section without a direction line, so a default Direction is
    // "sendrecv".
    bool sends = true;
    bool receives = true;

    bool operator==(const Direction &) const = default;
};

bool isDirectionLine(QStringView line)
{
    return line == u"a=sendrecv" || line == u"a=sendonly" || line == u"a=recvonly" || line == u"a=inactive";
}

// The first line that restricts the direction decides. "a=sendrecv" needs no case of its own,
// since it equals the default returned at the end.
Direction directionOf(const QStringList &section)
{
    for (const QString &line : section) {
        if (line == u"a=sendonly")
            return {true, false};
        if (line == u"a=recvonly")
            return {false, true};
        if (line == u"a=inactive")
            return {false, false};
    }
    return {};
}

QString directionLine(Direction direction)
{
    if (direction.sends)
        return direction.receives ? u"a=sendrecv"_qs : u"a=sendonly"_qs;
    return direction.receives ? u"a=recvonly"_qs : u"a=inactive"_qs;
}

bool sends(const QStringList &section)
{
    return directionOf(section).sends;
}

// How a media section's direction is rewritten: from its own and from that of the section at the same
// position of another description (none past that one's end).
using DirectionRule = std::function<Direction(Direction own, std::optional<Direction> other)>;

// `sdp` with each media section's direction as `rule` makes it; a section whose direction stays keeps its
// lines, one without a direction line gets one where it changes.
QString withDirections(const QString &sdp, const QString &other, const DirectionRule &rule)
{
    const QList<QStringList> otherSections = mediaSections(other);
    QStringList out;
    // -1 stands for the session part, before any "m=" line.
    qsizetype index = -1;
    const auto sectionDone = [&](const QStringList &section) {
        // The session part is copied as it is, even if it has a direction line: only media
        // sections go through the rule.
        if (index < 0) {
            out += section;
            return;
        }
        const Direction own = directionOf(section);
        const Direction wanted = rule(own, index < otherSections.size()
                                               ? std::optional<Direction>(directionOf(otherSections.at(index)))
                                               : std::nullopt);
        if (wanted == own) {
            out += section;
            return;
        }
        // The first direction line is replaced where it stands and further ones are dropped, so a
        // changed section ends up with exactly one.
        bool written = false;
        for (const QString &line : section) {
            if (!isDirectionLine(line)) {
                out.append(line);
            } else if (!written) {
                out.append(directionLine(wanted));
                written = true;
            }
        }
        if (!written)
            out.append(directionLine(wanted));
    };
    QStringList section;
    for (const QString &line : sdpLines(sdp)) {
        if (line.startsWith(u"m=")) {
            // An "m=" line ends the section gathered so far, and `index` still names that one;
            // counting up before this call would pair it with the wrong section of `other`.
            sectionDone(section);
            section.clear();
            ++index;
        }
        section.append(line);
    }
    // No "m=" line follows the last section, so it is handed over here; without this it would be
    // lost.
    sectionDone(section);
    return out.join(u"\r\n"_qs) + u"\r\n"_qs;
}

// Whether the section's sender names its stream "-": a sender that has no track yet (a slot the client keeps
// for a camera it may turn on later, which then sends without a new offer).
bool sendsNoTrackYet(const QStringList &section)
{
    QString msid = attributeValue(section, u"a=msid:");
    if (msid.isEmpty()) {
        for (const QString &line : section) {
            // The older form carries the stream in an SSRC line: "a=ssrc:5 msid:- t1" gives "-
            // t1", whose first word is "-". The 6 below is the length of " msid:".
            const qsizetype at = line.startsWith(u"a=ssrc:") ? line.indexOf(u" msid:") : -1;
            if (at >= 0) {
                msid = line.mid(at + 6).trimmed();
                break;
            }
        }
    }
    // A section that names no stream at all gives "" here, not "-", and so counts as having a
    // track.
    return msid.section(u' ', 0, 0) == u"-";
}

// The section's primary SSRC: the first of an "a=ssrc-group:FID" (the media, before its retransmissions),
// or else of the first "a=ssrc:" line; 0 without one.
quint32 primarySsrc(const QStringList &section)
{
    // "a=ssrc-group:FID 111 222" gives 111. Text that is no 32-bit number gives 0, which callers
    // treat as no SSRC.
    const QString group = attributeValue(section, u"a=ssrc-group:FID ");
    if (!group.isEmpty())
        return group.section(u' ', 0, 0).toUInt();
    const QString line = attributeValue(section, u"a=ssrc:");
    return line.section(u' ', 0, 0).toUInt();
}

// The pointer goes into the caller's list and holds only while that list is unchanged; null when
// no track has this media id.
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

QString sfuRenameMediaIds(const QString &sdp, const QString &like)
{
    const QList<QStringList> sections = mediaSections(sdp);
    const QList<QStringList> likeSections = mediaSections(like);
    QStringList ids = sfuMediaIds(sdp);
    // Old id to new id. Each line is looked up once in the finished map, so ids can be swapped:
    // with 0 to 1 and 1 to 0, neither is renamed twice.
    QHash<QString, QString> renamed;
    for (qsizetype i = 0; i < std::min(sections.size(), likeSections.size()); ++i) {
        const QString wanted = attributeValue(likeSections.at(i), u"a=mid:");
        if (wanted.isEmpty() || wanted == ids.at(i)
            || sections.at(i).first().section(u' ', 0, 0) != likeSections.at(i).first().section(u' ', 0, 0))
            continue;
        renamed.insert(ids.at(i), wanted);
        ids[i] = wanted;
    }
    // `ids` holds the ids as they would be afterwards. Ids 0, 1, 2 against a `like` of 0, 2 would
    // become 0, 2, 2: the set has two entries for three sections, so nothing is renamed.
    if (renamed.isEmpty() || QSet<QString>(ids.cbegin(), ids.cend()).size() != ids.size())
        return sdp;
    QStringList lines;
    for (const QString &line : sdpLines(sdp)) {
        if (line.startsWith(u"a=mid:")) {
            lines.append(u"a=mid:"_qs + renamed.value(line.mid(6).trimmed(), line.mid(6).trimmed()));
        } else if (line.startsWith(u"a=group:BUNDLE")) {
            // The first word is "a=group:BUNDLE" itself, hence the loop from 1. The group must
            // follow the renaming, or it would name media ids that no section has.
            QStringList members = line.split(u' ');
            for (qsizetype i = 1; i < members.size(); ++i)
                members[i] = renamed.value(members.at(i), members.at(i));
            lines.append(members.join(u' '));
        } else {
            lines.append(line);
        }
    }
    return lines.join(u"\r\n"_qs) + u"\r\n"_qs;
}

QString sfuReceiveOnlyAsBothWays(const QString &offer)
{
    // Only "recvonly" reaches the default Direction, which is both ways; "sendrecv", "sendonly"
    // and "inactive" stay.
    return withDirections(offer, {}, [](Direction own, std::optional<Direction>) {
        return own.sends || !own.receives ? own : Direction{};
    });
}

namespace {

constexpr QStringView kAudioLevelUri = u"urn:ietf:params:rtp-hdrext:ssrc-audio-level";

// The section's "a=extmap:<id>[/<direction>] <uri> ..." line for the audio level; "" when none.
QString audioLevelLine(const QStringList &section)
{
    for (const QString &line : section) {
        if (line.startsWith(u"a=extmap:") && line.section(u' ', 1, 1) == kAudioLevelUri)
            return line;
    }
    return {};
}

bool isAudio(const QStringList &section)
{
    return !section.isEmpty() && section.first().startsWith(u"m=audio ");
}

} // namespace

int sfuAudioLevelExtension(const QString &offer)
{
    for (const QStringList &section : mediaSections(offer)) {
        // The first audio section that names the extension decides for the whole offer.
        // "a=extmap:1/sendonly urn:..." loses its 9-character prefix, then is cut at the space and
        // at the slash, giving 1.
        if (const QString line = audioLevelLine(section); isAudio(section) && !line.isEmpty())
            return line.mid(9).section(u' ', 0, 0).section(u'/', 0, 0).toInt();
    }
    return 0;
}

QString sfuWithAudioLevels(const QString &answer, const QString &offer)
{
    const QList<QStringList> offered = mediaSections(offer);
    QStringList out;
    qsizetype index = -1;
    QString pending; // the line the current section of the answer gets, before its first attribute
    for (const QString &line : sdpLines(answer)) {
        if (line.startsWith(u"m=")) {
            ++index;
            // Past the end of the offer value() gives an empty section, which is not audio, so
            // nothing is added there.
            const QStringList offerSection = offered.value(index);
            pending = isAudio(offerSection) && line.startsWith(u"m=audio ") ? audioLevelLine(offerSection) : QString();
            out.append(line);
            continue;
        }
        if (!pending.isEmpty() && line.startsWith(u"a=")) {
            // The exchange empties `pending`, so a section gets the line once. It goes in front of
            // the first attribute because SDP wants lines such as "c=" before the "a=" lines.
            out.append(std::exchange(pending, QString()));
        }
        out.append(line);
    }
    if (!pending.isEmpty())
        out.append(pending);
    return out.join(u"\r\n"_qs) + u"\r\n"_qs;
}

QString sfuAnswerAsOffered(const QString &answer, const QString &offer)
{
    return withDirections(answer, offer, [](Direction own, std::optional<Direction> offers) {
        // Directions are only narrowed, never widened: an answer of "sendrecv" to an offer of
        // "recvonly" becomes "sendonly". A section the offer does not have keeps its own.
        return offers ? Direction{own.sends && offers->receives, own.receives && offers->sends} : own;
    });
}

QString sfuInactiveAsSending(const QString &answer, const QString &offer)
{
    return withDirections(answer, offer, [](Direction own, std::optional<Direction> offers) {
        const bool offerOnlyReceives = offers && !offers->sends && offers->receives;
        return offerOnlyReceives && !own.sends && !own.receives ? Direction{true, false} : own;
    });
}

QList<SfuAnnouncedTrack> sfuAnnouncedTracks(const QString &offer, const QString &answer)
{
    // The answer decides whether a section is accepted and with which codec; direction, media id
    // and SSRC come from the offer, which describes the sender.
    const QList<QStringList> offered = mediaSections(offer);
    const QList<QStringList> answered = mediaSections(answer);
    QList<SfuAnnouncedTrack> tracks;
    for (qsizetype i = 0; i < offered.size() && i < answered.size(); ++i) {
        const QStringList &offerSection = offered.at(i);
        const QStringList &answerSection = answered.at(i);
        // "m=<kind> <port> <protocol> <formats...>"
        const QStringList mLine = answerSection.first().mid(2).split(u' ', Qt::SkipEmptyParts);
        const QString kind = mLine.value(0);
        // The size is checked before the port and the first format are read by position.
        if ((kind != u"audio" && kind != u"video") || mLine.size() < 4 || mLine.at(1) == u"0")
            continue;
        // A sender without a track announces nothing: the others would be given a video that never comes.
        // Its media is published once its first packets arrive.
        if (!sends(offerSection) || sendsNoTrackYet(offerSection))
            continue;
        SfuAnnouncedTrack track;
        track.ssrc = primarySsrc(offerSection);
        if (track.ssrc == 0)
            continue;
        track.mid = attributeValue(offerSection, u"a=mid:");
        track.kind = kind;
        // The first format listed: "m=video 9 UDP/TLS/RTP/SAVPF 96 97" gives 96.
        track.payloadType = mLine.at(3).toInt();
        // "a=rtpmap:<payload type> <encoding>/<clock rate>[/<channels>]"
        const QString rtpmap = attributeValue(answerSection, u"a=rtpmap:"_qs + mLine.at(3) + u' ');
        const QStringList encoding = rtpmap.split(u'/');
        // Without an rtpmap line for that payload type the split yields a single empty part, and
        // the section is left out.
        if (encoding.size() < 2)
            continue;
        track.encodingName = encoding.at(0);
        track.clockRate = encoding.at(1).toInt();
        // "opus/48000/2" gives 2 channels; "VP8/90000" has no third part and gives 0.
        track.channels = encoding.value(2).toInt();
        tracks.append(track);
    }
    return tracks;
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

    // Each stream once, in order of first appearance: a publisher's audio and video share one
    // stream id.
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
    // Written even without tracks, and before any media section is appended, since it is a
    // session-level attribute.
    out.append(u"a=msid-semantic: WMS"_qs + (streams.isEmpty() ? QString() : u" "_qs + streams.join(u' ')));

    for (qsizetype i = 1; i < sections.size(); ++i) {
        QString mid;
        for (const QString &line : std::as_const(sections[i])) {
            if (line.startsWith(u"a=mid:"))
                mid = line.mid(6).trimmed();
        }
        const SfuSentTrack *track = trackOf(tracks, mid);
        for (const QString &line : std::as_const(sections[i])) {
            // Removed from each media section, whether or not it carries a track, so one without a
            // track names no stream afterwards.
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
        // With an SSRC of 0 no "a=ssrc:" line is written; in the SsrcLine form the section then
        // names no stream.
        if (track->ssrc != 0) {
            out.append(u"a=ssrc:"_qs + ssrc + u" cname:"_qs + track->streamId);
            if (form == SfuMsidForm::SsrcLine)
                out.append(u"a=ssrc:"_qs + ssrc + u" msid:"_qs + msid);
        }
    }
    return out.join(u"\r\n"_qs) + u"\r\n"_qs;
}

} // namespace velmora::testservice
