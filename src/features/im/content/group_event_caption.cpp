#include "features/im/content/group_event_caption.h"

#include "core/json/json_read_error.h"
#include "core/json/json_reader.h"
#include "features/im/content/content_object.h"
#include "features/im/content/text_cuts.h"

#include <optional>

namespace velmora::im {

namespace {

// The name of a person value: "" unless it is an object; else its first present of "name",
// "display_name", "full_name", trimmed (a present value that is not a text fails the caption).
QString personName(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    return json::ObjectReader(value.toObject()).text({"name", "display_name", "full_name"}).trimmed();
}

QString firstPersonName(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        QString name = personName(object.value(QLatin1StringView(key)));
        if (!name.isEmpty())
            return name;
    }
    return {};
}

// The caption of an event object; none when it has none. Throws JsonReadError on a wrongly typed value.
std::optional<QString> objectCaption(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    const QString event = r.text({"event", "type"}).trimmed().toLower();
    const QString person = firstPersonName(object, {"member", "subject", "user"});
    const QString inviter = firstPersonName(object, {"inviter", "invited_by"});
    if ((event == QLatin1String("member_join") || event == QLatin1String("join")) && !person.isEmpty()) {
        if (!inviter.isEmpty())
            return inviter + QStringLiteral(" 邀请 ") + person + QStringLiteral(" 加入群聊");
        return person + QStringLiteral(" 加入群聊");
    }
    const QString text = r.text({"text", "message"}).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

bool imIsGroupEventKind(const QString &contentType)
{
    const QString kind = contentType.trimmed().toLower();
    return kind == QLatin1String("group_event") || kind == QLatin1String("group_notice");
}

QString imFormatGroupEventLine(const QString &contentType, const QString &content)
{
    if (!imIsGroupEventKind(contentType))
        return content;
    const QString trimmed = content.trimmed();
    if (const auto object = imContentObject(trimmed)) {
        try {
            if (auto caption = objectCaption(*object))
                return *caption;
        } catch (const json::JsonReadError &) {
        }
    }
    return trimmed;
}

QString imGroupEventListPreview(const QString &contentType, const QString &content)
{
    const QString line = imFormatGroupEventLine(contentType, content);
    if (line.size() <= 40)
        return line;
    return imCutUtf16(line, 37) + QChar(0x2026);
}

} // namespace velmora::im
