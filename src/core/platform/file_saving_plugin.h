#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::platform {

// Saving a file where the user chooses: a save dialog, then a write that never replaces an earlier file
// (the name takes " (1)", " (2)", ... before its extension) and leaves no partial file when it fails.
class FileSavingPlugin
{
public:
    virtual ~FileSavingPlugin() = default;

    // Asks for a location (starting from `suggestedName`; `nameFilters` like "Images (*.png)" may be empty)
    // and writes `bytes` there, under a numbered name when the chosen one is taken. Gives the path
    // written, or none when the user cancelled. A failed write throws PlatformException and leaves
    // nothing behind.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                                         QStringList nameFilters) = 0;
};

} // namespace velmora::platform

#define VelmoraFileSavingPlugin_iid "app.velmora.platform.FileSavingPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::FileSavingPlugin, VelmoraFileSavingPlugin_iid)
