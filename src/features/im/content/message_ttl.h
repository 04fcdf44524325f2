#pragma once

// Message auto-delete times: the presets offered and the label of any time.

#include <QList>
#include <QString>

namespace velmora::im {

struct ImMessageTtlPreset
{
    QString label;
    qint64 seconds = 0; // 0 keeps messages
};

// "永久保留" 0, "1 小时" 3600, "1 天" 86400, "7 天" 604800, "30 天" 2592000, in that order.
const QList<ImMessageTtlPreset> &imMessageTtlPresets();

// The preset's label for a preset value; "永久保留" for 0 or less; for any other value its real duration
// in the largest whole unit ("2 小时", "90 分钟", "45 秒"), never a claim to keep messages forever.
QString imMessageTtlLabel(qint64 seconds);

} // namespace velmora::im
