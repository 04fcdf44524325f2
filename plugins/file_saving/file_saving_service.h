#pragma once

#include "core/platform/file_saving_plugin.h"

#include <QObject>

#include <functional>

namespace velmora::plugins {

// Saves files where the user chooses in the system's save dialog, through QSaveFile: the bytes go to a
// temporary file beside the target that replaces it only once everything was written, so a failed save
// leaves neither a partial file nor a damaged earlier one.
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
