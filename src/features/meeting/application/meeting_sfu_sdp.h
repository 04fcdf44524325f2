#pragma once

// Who published a remote track, read from the SFU's stream ids "591u<user id>" and from SDP text: the
// pure readers behind the meeting peer's member map. Every reader splits the text at "\n", trims every
// line and gives none when it finds no user.

#include <QString>

#include <optional>

namespace velmora::meeting {

// The user id of a stream id: "591u" and decimal digits, blanks around allowed, case-sensitive.
std::optional<qint64> parseUidFrom591uStreamId(const QString &streamId);

// A when B is blank, B when A is blank, otherwise A without trailing blanks, "\n" and B trimmed.
QString mergeSdpText(const QString &a, const QString &b);

// The a=msid lines in order: a line with one token gives that token's user when it has one; a line with
// more tokens that include `trackId` ends the search with its first token's user.
std::optional<qint64> uidFromRemoteSdpTrackId(const QString &sdp, const QString &trackId);

// The first "msid:<591u stream> <track>" on a line holding "msid:" whose track is `trackId`.
std::optional<qint64> uidFromRemoteSdpSsrcMsid(const QString &sdp, const QString &trackId);

// In the media block whose (last) a=mid is `mid`: the first a=msid line whose stream id names a user.
std::optional<qint64> uidFromRemoteSdpMBlockForMid(const QString &sdp, const QString &mid);

// Walking the lines with the current mid ("m=" clears it, "a=mid:" sets it): the first a=msid line
// naming a user while the current mid is `mid`.
std::optional<qint64> uidFromRemoteSdpMid(const QString &sdp, const QString &mid);

// The user of the first tokens of all a=msid lines, when exactly one distinct user appears.
std::optional<qint64> unique591uMsidPublisher(const QString &sdp);

// The user of every "msid:591u<digits>" token in the text, when exactly one distinct user appears.
std::optional<qint64> unique591uFromAnyMsidInSdp(const QString &sdp);

} // namespace velmora::meeting
