#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velmora::platform {

struct SelectedFile
{
    QString path; // absolute path
    QString name; // file name without folders
    friend bool operator==(const SelectedFile &, const SelectedFile &) = default;
};

// Picking existing files through the system's open dialog.
class FileSelectionPlugin
{
public:
    virtual ~FileSelectionPlugin() = default;

    // Gives the chosen files (at most one unless `multiple`), or an empty list when the user cancelled.
    // `nameFilters` like "Images (*.png *.jpg)" may be empty for any file.
    virtual QCoro::Task<QList<SelectedFile>> openFiles(QString title, QStringList nameFilters, bool multiple) = 0;
};

} // namespace velmora::platform

#define VelmoraFileSelectionPlugin_iid "app.velmora.platform.FileSelectionPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::FileSelectionPlugin, VelmoraFileSelectionPlugin_iid)
