#pragma once

#include "features/im/data/im_message.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace velmora::im {

// One load of a conversation's messages.
struct ImMessagesPage
{
    QList<ImMessage> items;          // in the service's order
    qint64 peerReadThroughMsgId = 0; // "peer_read_through_msg_id": newest id the other user has read
    qint64 messageTtlSeconds = 0;    // "message_ttl_seconds"

    // The page of a reply object whose "items" is a list (its object elements read as messages); the
    // empty page when "items" is not a list. Throws json::JsonReadError when any message or number
    // has the wrong type.
    static ImMessagesPage fromJson(const QJsonObject &object);

    friend bool operator==(const ImMessagesPage &, const ImMessagesPage &) = default;
};

// One page of a message search.
struct ImSearchMessagesResult
{
    QList<ImMessage> items;
    bool hasMore = false;               // "has_more"
    std::optional<qint64> nextBeforeId; // "next_before_id"; none below 1: the next page's upper bound

    // "items" that is not a list gives no items; the other two fields are read all the same. Throws
    // json::JsonReadError when any message or number has the wrong type.
    static ImSearchMessagesResult fromJson(const QJsonObject &object);

    friend bool operator==(const ImSearchMessagesResult &, const ImSearchMessagesResult &) = default;
};

} // namespace velmora::im
