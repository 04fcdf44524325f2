/*
 * Supplies the auto-delete choices and turns a number of seconds into a label. Preset values use
 * the preset's own wording; other positive values are expressed in the largest unit that divides
 * them exactly.
 */
#include "features/im/content/message_ttl.h"

namespace velmora::im {

const QList<ImMessageTtlPreset> &imMessageTtlPresets()
{
    // The entry for 0 must stay first, since imMessageTtlLabel takes the first label for negative
    // values.
    static const QList<ImMessageTtlPreset> presets = {
        {QStringLiteral("永久保留"), 0},  {QStringLiteral("1 小时"), 3600},    {QStringLiteral("1 天"), 86400},
        {QStringLiteral("7 天"), 604800}, {QStringLiteral("30 天"), 2592000},
    };
    return presets;
}

QString imMessageTtlLabel(qint64 seconds)
{
    const auto &presets = imMessageTtlPresets();
    for (const ImMessageTtlPreset &preset : presets) {
        if (preset.seconds == seconds)
            return preset.label;
    }
    if (seconds <= 0)
        return presets.first().label;
    struct Unit
    {
        qint64 seconds;
        const char16_t *name;
    };
    // Units run from largest to smallest because the first exact divisor wins. For 93600, the day
    // leaves 7200 over, the hour leaves nothing, and the label is "26 小时".
    static constexpr Unit kUnits[] = {{86400, u"天"}, {3600, u"小时"}, {60, u"分钟"}};
    for (const Unit &unit : kUnits) {
        if (seconds % unit.seconds == 0)
            return QStringLiteral("%1 %2").arg(seconds / unit.seconds).arg(QString::fromUtf16(unit.name));
    }
    return QStringLiteral("%1 秒").arg(seconds);
}

} // namespace velmora::im
