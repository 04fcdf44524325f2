#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::platform {

// Saving a file where the user chooses: a save dialog, then an atomic write, so a failed save leaves no
// partial file behind.
class FileSavingPlugin
{
public:
    virtual ~FileSavingPlugin() = default;

    // Asks for a location (starting from `suggestedName`; `nameFilters` like "Images (*.png)" may be empty)
    // and writes `bytes` there. Gives the saved path, or none when the user cancelled. A failed write
    // throws PlatformException and leaves nothing at the chosen path.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                                         QStringList nameFilters) = 0;
};

} // namespace velmora::platform

#define VelmoraFileSavingPlugin_iid "app.velmora.platform.FileSavingPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::FileSavingPlugin, VelmoraFileSavingPlugin_iid)
