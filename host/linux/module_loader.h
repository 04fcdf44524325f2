#pragma once

#include <QLibrary>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace velmora::platform {
class PluginRegistry;
}

namespace velmora::host {

// Where the host finds the module and its assets: the folder "data" beside the executable, with the
// assets in data/vantrel_assets, the module in data/app.so and the media library in data/plugins/media.so.
struct EngineProject
{
    QString dataDirectory;
    std::vector<std::string> entryArguments;

    QString assetsDirectory() const;
    QString modulePath() const;
    QString mediaLibraryPath() const;

    static EngineProject besideExecutable(std::vector<std::string> entryArguments);
};

// Loads the application module of a project and runs its entry. The library stays loaded for the rest of
// the process (the root view and everything it made run its code).
class ModuleLoader
{
public:
    explicit ModuleLoader(EngineProject project);

    // Loads the module, runs its entry with the project's arguments and `registry`, and returns the root
    // view (owned by the caller), or nullptr with errorString() set when the module is missing, has no
    // entry or returned no root view.
    QWidget *start(platform::PluginRegistry *registry);

    const QString &errorString() const { return m_error; }
    const EngineProject &project() const { return m_project; }

private:
    EngineProject m_project;
    QLibrary m_library;
    QString m_error;
};

} // namespace velmora::host
