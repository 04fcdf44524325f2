#pragma once

#include "core/platform/file_saving_plugin.h"

#include <QObject>

#include <functional>

namespace velmora::plugins {

// Saves files where the user chooses in the system's save dialog. The bytes go whole to a temporary file
// beside the target, which then takes the chosen name, or "name (1).ext", "name (2).ext", ... when a file
// of that name exists: a save never replaces an earlier file, and a failed one leaves no partial file.
class FileSavingService : public QObject, public platform::FileSavingPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::FileSavingPlugin)
public:
    // Asks the user for a location; none when cancelled. The default shows a non-modal save dialog.
    using LocationChooser =
        std::function<QCoro::Task<std::optional<QString>>(QString suggestedName, QStringList nameFilters)>;

    explicit FileSavingService(QObject *parent = nullptr, LocationChooser chooser = {});

    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                                 QStringList nameFilters) override;

private:
    LocationChooser m_chooser;
};

} // namespace velmora::plugins
