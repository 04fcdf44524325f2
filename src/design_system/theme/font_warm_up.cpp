#include "design_system/theme/font_warm_up.h"

#include "design_system/theme/text_style.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>

#include <system_error>

namespace velmora::design {
namespace {

void warmUpFonts()
{
    QFontDatabase::families();
    // Latin and CJK text in the regular and bold weights the first screen shows.
    const QString sample = QStringLiteral("Velmora 欢迎登录");
    for (const int weight : {400, 700}) {
        TextStyle style;
        style.weight = weight;
        QFontMetricsF(style.font()).horizontalAdvance(sample);
    }
}

} // namespace

std::future<void> warmUpFontsInBackground()
{
    try {
        return std::async(std::launch::async, warmUpFonts);
    } catch (const std::system_error &) {
        return {};
    }
}

} // namespace velmora::design
