/*
 * Asks Qt for its font families on another thread and drops the answer, wanted only for filling
 * the database.
 */
#include "design_system/theme/font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

#include <system_error>

namespace velmora::design {

std::future<void> warmUpFontsInBackground()
{
    try {
        return std::async(std::launch::async, [] { QFontDatabase::families(); });
    } catch (const std::system_error &) {
        return {};
    }
}

} // namespace velmora::design
