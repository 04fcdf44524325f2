#pragma once

// What the group folder shows of a file message: the icon for its name and its time.

#include "design_system/utils/icons.h"

#include <QString>

namespace velmora::im {

// The icon of a file by the extension after the last "." (any case); the generic file icon for others.
design::Icon imGroupFileIconForName(const QString &name);

// "MM/dd HH:mm" in the local time zone (24-hour clock, no year); empty for a time below 1.
QString imGroupFormatMessageTime(qint64 epochSeconds);

} // namespace velmora::im
