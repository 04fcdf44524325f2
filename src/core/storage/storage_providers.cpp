#include "core/storage/storage_providers.h"

#include <QStandardPaths>

namespace velmora::storage {

QString defaultPreferencesFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/preferences.json");
}

} // namespace velmora::storage
