#pragma once

// Tolerant readers of the rich message contents (a JSON object inside the message's content text).
// None of them fails: a content that does not fit gives none. URLs come back as stored; pass them
// through imResolveMediaUrl (media_url.h) before fetching or showing them.

#include <QString>

#include <optional>
#include <utility>

namespace velmora::im {

struct ImFilePayload
{
    QString name;
    QString url;

    friend bool operator==(const ImFilePayload &, const ImFilePayload &) = default;
};

struct ImAudioPayload
{
    QString url;
    std::optional<double> durationSec;

    friend bool operator==(const ImAudioPayload &, const ImAudioPayload &) = default;
};

struct ImContactCardPayload
{
    qint64 userId = 0; // above 0
    QString loginId;   // trimmed
    QString fullName;  // trimmed
    QString avatarUrl; // trimmed

    static std::optional<ImContactCardPayload> tryParse(const QString &content);

    // The full name when not empty, else the login id.
    QString displayTitle() const;

    friend bool operator==(const ImContactCardPayload &, const ImContactCardPayload &) = default;
};

// "url" ("imageUrl" when "url" is null or absent) of an object content; a bare URL or path (a content
// beginning with "http://", "https://" or "/") as it stands.
std::optional<QString> imTryParseImageContentUrl(const QString &content);
// As the image reader, with "videoUrl" as the alias.
std::optional<QString> imTryParseVideoContentUrl(const QString &content);
// The poster of an object content: the first non-blank of "poster_url", "thumbnail_url", "posterUrl",
// "thumbnailUrl".
std::optional<QString> imTryParseVideoThumbnailUrl(const QString &content);

std::optional<ImAudioPayload> imTryParseAudioPayload(const QString &content);
std::optional<ImFilePayload> imTryParseFilePayload(const QString &content);

// (latitude, longitude); a coordinate may come as a number or as a text holding one. A text that is
// not a number empties both. The location has coordinates only when both are present.
std::pair<std::optional<double>, std::optional<double>> imTryParseLocationLatLng(const QString &content);
// The "label" of a location content, trimmed, when it is a non-blank text.
std::optional<QString> imTryParseLocationLabel(const QString &content);

} // namespace velmora::im
