/*
 * Turns a message's content text into typed values: media URLs, audio, file and contact records,
 * and a location's coordinates and label. The readers parse the text with imContentObject and
 * return an empty result when there is no object; image and video share mediaUrl, which also takes
 * a bare URL or path. A required field that is missing or unusable ends the read, while an
 * optional one is left empty or given a fallback. No state is kept between calls.
 */
#include "features/im/content/message_content_readers.h"

#include "core/json/json_read_error.h"
#include "core/json/json_reader.h"
#include "features/im/content/content_object.h"

#include <QJsonObject>

#include <cmath>

namespace velmora::im {

namespace {

// Image and video: the object's url (or its alias), else a bare URL or path as content.
std::optional<QString> mediaUrl(const QString &content, const char *alias)
{
    const QString trimmed = content.trimmed();
    // A leading brace commits the text to being an object: if it does not parse, the result is
    // none and the bare URL test below is not tried.
    if (trimmed.startsWith(QLatin1Char('{'))) {
        const auto object = imContentObject(trimmed);
        if (!object)
            return std::nullopt;
        // One value is picked first and tested for blankness afterwards, so a picked value that is
        // blank gives none instead of moving on to the other key.
        return imNonBlankText(imFirstPresent(*object, {"url", alias}));
    }
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"))
        || trimmed.startsWith(QLatin1Char('/')))
        return trimmed;
    return std::nullopt;
}

// A coordinate: a number as it is, a text parsed as a number. Not a number at all: none. A text that
// does not hold a finite number: the whole location is unusable (`bad` is set).
std::optional<double> coordinate(const QJsonValue &value, bool &bad)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            bad = true;
            return std::nullopt;
        }
        return number;
    }
    // A missing, null or otherwise typed value leaves `bad` alone, so the other coordinate can
    // still be returned.
    return std::nullopt;
}

} // namespace

std::optional<ImContactCardPayload> ImContactCardPayload::tryParse(const QString &content)
{
    const auto object = imContentObject(content);
    if (!object)
        return std::nullopt;
    const QJsonValue userId = object->value(QLatin1String("user_id"));
    // The raw value is tested before any conversion: a missing id, or one sent as text such as
    // "42", means no card.
    if (!userId.isDouble())
        return std::nullopt;
    // The reader throws when a field has the wrong JSON type. Catching it here turns one mistyped
    // text field into no card at all, so callers need not handle exceptions.
    try {
        const json::ObjectReader r(*object);
        ImContactCardPayload card;
        card.userId = json::readInt64(userId);
        if (card.userId <= 0)
            return std::nullopt;
        card.loginId = r.text("login_id").trimmed();
        card.fullName = r.text("full_name").trimmed();
        card.avatarUrl = r.text("avatar_url").trimmed();
        return card;
    } catch (const json::JsonReadError &) {
        return std::nullopt;
    }
}

QString ImContactCardPayload::displayTitle() const
{
    // The fields are public and can be set without tryParse, so they are trimmed again here. The
    // result is empty when both names are blank.
    const QString name = fullName.trimmed();
    return name.isEmpty() ? loginId.trimmed() : name;
}

std::optional<QString> imTryParseImageContentUrl(const QString &content)
{
    return mediaUrl(content, "imageUrl");
}

std::optional<QString> imTryParseVideoContentUrl(const QString &content)
{
    return mediaUrl(content, "videoUrl");
}

std::optional<QString> imTryParseVideoThumbnailUrl(const QString &content)
{
    const auto object = imContentObject(content);
    if (!object)
        return std::nullopt;
    // Each key is tested for blankness in turn, so a blank value does not hide a later one: a
    // blank "poster_url" with "thumbnail_url" set to "/a.jpg" gives "/a.jpg".
    for (const char *key : {"poster_url", "thumbnail_url", "posterUrl", "thumbnailUrl"}) {
        if (auto url = imNonBlankText(object->value(QLatin1StringView(key))))
            return url;
    }
    return std::nullopt;
}

std::optional<ImAudioPayload> imTryParseAudioPayload(const QString &content)
{
    const auto object = imContentObject(content);
    if (!object)
        return std::nullopt;
    auto url = imNonBlankText(object->value(QLatin1String("url")));
    if (!url)
        return std::nullopt;
    ImAudioPayload audio;
    audio.url = *url;
    const QJsonValue duration = imFirstPresent(*object, {"durationSec", "duration"});
    // The length is optional: a missing one, or one sent as text, leaves durationSec empty and the
    // audio still usable.
    if (duration.isDouble())
        audio.durationSec = duration.toDouble();
    return audio;
}

std::optional<ImFilePayload> imTryParseFilePayload(const QString &content)
{
    const auto object = imContentObject(content);
    if (!object)
        return std::nullopt;
    auto url = imNonBlankText(object->value(QLatin1String("url")));
    if (!url)
        return std::nullopt;
    ImFilePayload file;
    file.url = *url;
    // Only the URL is required; a missing or blank name is replaced by a generic label, so name is
    // not left empty.
    file.name = imNonBlankText(object->value(QLatin1String("name"))).value_or(QStringLiteral("文件"));
    return file;
}

std::pair<std::optional<double>, std::optional<double>> imTryParseLocationLatLng(const QString &content)
{
    const auto object = imContentObject(content);
    if (!object)
        return {};
    // Both calls share this flag, so one unreadable text discards the pair: 39.9 with "abc" gives
    // two empty values, whereas 39.9 with no longitude gives (39.9, none).
    bool bad = false;
    const auto lat = coordinate(imFirstPresent(*object, {"lat", "latitude"}), bad);
    const auto lng = coordinate(imFirstPresent(*object, {"lng", "lon", "longitude"}), bad);
    if (bad)
        return {};
    return {lat, lng};
}

std::optional<QString> imTryParseLocationLabel(const QString &content)
{
    const auto object = imContentObject(content);
    if (!object)
        return std::nullopt;
    return imNonBlankText(object->value(QLatin1String("label")));
}

} // namespace velmora::im
