/*
 * Finds the user behind a remote track by reading stream ids out of SDP text. The readers differ
 * in the key they start from: a track id, a media section's mid, or no key at all, in which case
 * the answer counts only if the whole text names a single user. The line-based ones take their
 * lines from trimmedLines(), and every id found ends up in parseUidFrom591uStreamId(), which alone
 * decides what a valid user id is. Nothing is kept between calls except the compiled patterns.
 */
#include "features/meeting/application/meeting_sfu_sdp.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace velmora::meeting {
namespace {

const QRegularExpression &remoteStreamUserId()
{
    static const QRegularExpression pattern(QStringLiteral("^591u(\\d+)$"));
    return pattern;
}

const QRegularExpression &ssrcMsidLine()
{
    static const QRegularExpression pattern(QStringLiteral("msid:(591u\\d+)\\s+(\\S+)"));
    return pattern;
}

const QRegularExpression &anyMsid591uToken()
{
    static const QRegularExpression pattern(QStringLiteral("\\bmsid:(591u\\d+)\\b"));
    return pattern;
}

// Trimming also takes off the "\r" that SDP's CRLF line ends leave after the split at "\n";
// otherwise it would stick to the last token of a line.
QStringList trimmedLines(const QString &sdp)
{
    QStringList lines = sdp.split(u'\n');
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

// The tokens of an a=msid line (stream id, then track ids); none for any other line.
std::optional<QStringList> msidTokens(const QString &line)
{
    static const QString prefix = QStringLiteral("a=msid:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    return line.mid(prefix.size()).trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

std::optional<qint64> uidOfMsidLine(const QString &line)
{
    const std::optional<QStringList> tokens = msidTokens(line);
    if (!tokens || tokens->isEmpty())
        return std::nullopt;
    return parseUidFrom591uStreamId(tokens->first());
}

// Two different users make the answer ambiguous, so they give none, just as an empty set does.
std::optional<qint64> single(const QSet<qint64> &users)
{
    if (users.size() != 1)
        return std::nullopt;
    return *users.begin();
}

} // namespace

std::optional<qint64> parseUidFrom591uStreamId(const QString &streamId)
{
    const QRegularExpressionMatch match = remoteStreamUserId().match(streamId.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern sets no limit on the digits, so a number too large for 64 bits fails here and
    // gives no user instead of a wrong one.
    bool ok = false;
    const qint64 userId = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return userId;
}

// For example "v=0\r\n" and "a=x\r\n" give "v=0\na=x": one line break at the seam and no blank
// line between the parts.
QString mergeSdpText(const QString &a, const QString &b)
{
    if (b.trimmed().isEmpty())
        return a;
    QString head = a;
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    if (head.isEmpty())
        return b;
    return head + u'\n' + b.trimmed();
}

std::optional<qint64> uidFromRemoteSdpTrackId(const QString &sdp, const QString &trackId)
{
    if (trackId.isEmpty())
        return std::nullopt;
    for (const QString &line : trimmedLines(sdp)) {
        const std::optional<QStringList> tokens = msidTokens(line);
        if (!tokens || tokens->isEmpty())
            continue;
        // A line without track ids cannot be checked against the wanted one, so its user is taken
        // as it stands: "a=msid:591u7" gives 7 for whichever track is asked for.
        if (tokens->size() == 1) {
            if (const auto userId = parseUidFrom591uStreamId(tokens->first()))
                return userId;
            continue;
        }
        // With "a=msid:591u7 t1" and track "t1" the result is 7. The return is unconditional, so a
        // matching line with a foreign stream id gives none and later lines are not tried.
        if (tokens->mid(1).contains(trackId))
            return parseUidFrom591uStreamId(tokens->first());
    }
    return std::nullopt;
}

// Reads the form in which stream and track follow an ssrc, as in "a=ssrc:1 msid:591u7 t1"; the
// pattern is not tied to the line start, so plain a=msid lines match too.
std::optional<qint64> uidFromRemoteSdpSsrcMsid(const QString &sdp, const QString &trackId)
{
    if (trackId.isEmpty())
        return std::nullopt;
    for (const QString &line : trimmedLines(sdp)) {
        if (!line.contains(u"msid:"))
            continue;
        QRegularExpressionMatchIterator matches = ssrcMsidLine().globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.captured(2) == trackId)
                return parseUidFrom591uStreamId(match.captured(1));
        }
    }
    return std::nullopt;
}

// Collects whole blocks before looking at them, so an a=msid line counts even when it stands above
// the block's a=mid line. uidFromRemoteSdpMid() sees only those below it.
std::optional<qint64> uidFromRemoteSdpMBlockForMid(const QString &sdp, const QString &mid)
{
    const QString wanted = mid.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    QList<QStringList> blocks;
    for (const QString &line : trimmedLines(sdp)) {
        if (line.startsWith(u"m="))
            blocks.append(QStringList());
        // Lines ahead of the first "m=" belong to the session, not to a media section, and are
        // left out.
        if (!blocks.isEmpty())
            blocks.last().append(line);
    }
    for (const QStringList &block : blocks) {
        QString blockMid;
        for (const QString &line : block) {
            if (line.startsWith(u"a=mid:"))
                blockMid = line.mid(6).trimmed();
        }
        if (blockMid != wanted)
            continue;
        for (const QString &line : block) {
            if (const auto userId = uidOfMsidLine(line))
                return userId;
        }
    }
    return std::nullopt;
}

std::optional<qint64> uidFromRemoteSdpMid(const QString &sdp, const QString &mid)
{
    // An empty mid would equal the cleared `current` and so match lines that stand outside any
    // mid.
    if (mid.isEmpty())
        return std::nullopt;
    QString current;
    for (const QString &line : trimmedLines(sdp)) {
        if (line.startsWith(u"m=")) {
            current.clear();
        } else if (line.startsWith(u"a=mid:")) {
            current = line.mid(6).trimmed();
        } else if (current == mid) {
            if (const auto userId = uidOfMsidLine(line))
                return userId;
        }
    }
    return std::nullopt;
}

std::optional<qint64> unique591uMsidPublisher(const QString &sdp)
{
    QSet<qint64> users;
    for (const QString &line : trimmedLines(sdp)) {
        if (const auto userId = uidOfMsidLine(line))
            users.insert(*userId);
    }
    return single(users);
}

// Searches the raw text rather than a=msid lines only, so ids on ssrc lines count too. The closing
// word boundary rejects "msid:591u7x" instead of reading 7 from it.
std::optional<qint64> unique591uFromAnyMsidInSdp(const QString &sdp)
{
    QSet<qint64> users;
    QRegularExpressionMatchIterator matches = anyMsid591uToken().globalMatch(sdp);
    while (matches.hasNext()) {
        if (const auto userId = parseUidFrom591uStreamId(matches.next().captured(1)))
            users.insert(*userId);
    }
    return single(users);
}

} // namespace velmora::meeting
