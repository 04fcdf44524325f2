#pragma once

#include "core/platform/file_selection_plugin.h"

#include <QObject>

#include <functional>

namespace velmora::plugins {

// Picks existing files through the system's open dialog.
class FileSelectionService : public QObject, public platform::FileSelectionPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::FileSelectionPlugin)
public:
    // Asks the user for files; an empty list when cancelled. The default shows a non-modal open dialog.
    using FileChooser =
        std::function<QCoro::Task<QStringList>(QString title, QStringList nameFilters, bool multiple)>;

    explicit FileSelectionService(QObject *parent = nullptr, FileChooser chooser = {});

    QCoro::Task<QList<platform::SelectedFile>> openFiles(QString title, QStringList nameFilters,
                                                         bool multiple) override;

private:
    FileChooser m_chooser;
};

} // namespace velmora::plugins
