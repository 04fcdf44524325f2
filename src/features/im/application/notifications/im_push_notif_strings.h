#pragma once

// The texts of a message notification, made from push data (or realtime event data) as a map of texts.

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace velmora::im {

using ImPushTextMap = QMap<QString, QString>;

struct ImPushNotifStrings
{
    QString title;
    QString body;
    std::optional<QString> subtitle;
    std::optional<QString> avatarUrl; // http or https only

    bool operator==(const ImPushNotifStrings &) const = default;
};

// Title: the sender, else the chat, else the fallback, else "新消息"; subtitle: the chat when both
// the sender and a different chat are named; body: the first body key or the fallback, cut to 200
// characters and "…", else "收到一条新消息". Empty texts and "null" in any case count as absent.
ImPushNotifStrings imPushBuildNotifStrings(const ImPushTextMap &data, const QString &fallbackTitle = {},
                                           const QString &fallbackBody = {});

// Every entry's value as trimmed text (null becomes "null").
ImPushTextMap imPushFlattenDataMap(const QJsonObject &data);

// Whether the data names a sender or a chat.
bool imPushRawHasSenderOrChatTitle(const QJsonObject &data);

} // namespace velmora::im
