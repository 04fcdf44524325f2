#pragma once

// Captions of the service's group event rows ("group_event", "group_notice"): an event object or a
// plain text.

#include <QString>

namespace velmora::im {

// The caption of a group event row; the content unchanged for any other kind.
QString imFormatGroupEventLine(const QString &contentType, const QString &content);

// The caption cut for a list: longer than 40 UTF-16 units gives its first 37 and "…".
QString imGroupEventListPreview(const QString &contentType, const QString &content);

// True for "group_event" and "group_notice", trimmed, any case.
bool imIsGroupEventKind(const QString &contentType);

} // namespace velmora::im
