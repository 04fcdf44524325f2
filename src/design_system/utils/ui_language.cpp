/*
 * Keeps one process-wide probe that says whether the interface is Chinese, and asks the default
 * QLocale while the probe is empty.
 */
#include "design_system/utils/ui_language.h"

#include <QLocale>

namespace velmora::design {
namespace {

ChineseUiProbe &probe()
{
    static ChineseUiProbe installed;
    return installed;
}

} // namespace

bool isChineseUi()
{
    if (probe())
        return probe()();
    return QLocale().language() == QLocale::Chinese;
}

void setChineseUiProbe(ChineseUiProbe newProbe) { probe() = std::move(newProbe); }

} // namespace velmora::design
