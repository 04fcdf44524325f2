/*
 * Derives the paths of the module, assets and media library from one data directory and runs the
 * module's entry inside this process. start() loads the library, looks up the entry symbol and
 * calls it, in that order; a step that fails stores its reason in m_error and yields nullptr. The
 * message is cleared at the start of a call, so it describes the latest one.
 */
#include "linux/module_loader.h"

#include "core/platform/module_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace velmora::host {

QString EngineProject::assetsDirectory() const
{
    return QDir(dataDirectory).filePath(QStringLiteral("vantrel_assets"));
}

QString EngineProject::modulePath() const
{
    return QDir(dataDirectory).filePath(QStringLiteral("app.so"));
}

QString EngineProject::mediaLibraryPath() const
{
    return QDir(dataDirectory).filePath(QStringLiteral("plugins/media.so"));
}

EngineProject EngineProject::besideExecutable(std::vector<std::string> entryArguments)
{
    // applicationDirPath() needs the QCoreApplication object, so create that first.
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")),
            std::move(entryArguments)};
}

ModuleLoader::ModuleLoader(EngineProject project)
    : m_project(std::move(project))
{}

QWidget *ModuleLoader::start(platform::PluginRegistry *registry)
{
    m_error.clear();
    m_library.setFileName(m_project.modulePath());
    if (!m_library.load()) {
        m_error = QStringLiteral("cannot load %1: %2").arg(m_project.modulePath(), m_library.errorString());
        return nullptr;
    }
    auto entry = reinterpret_cast<platform::ModuleEntryFunction>(m_library.resolve(platform::kModuleEntrySymbol));
    if (!entry) {
        m_error = QStringLiteral("%1 has no %2").arg(m_project.modulePath(), QLatin1String(platform::kModuleEntrySymbol));
        return nullptr;
    }

    // The pointers borrow the strings in m_project, while the array itself ends with this call.
    std::vector<const char *> argv;
    argv.reserve(m_project.entryArguments.size() + 1);
    for (const std::string &argument : m_project.entryArguments)
        argv.push_back(argument.c_str());
    // Closing null as in main(); the count passed below leaves it out, so two arguments give three
    // slots and a count of 2.
    argv.push_back(nullptr);

    QWidget *root = entry(int(m_project.entryArguments.size()), argv.data(), registry);
    if (!root)
        m_error = QStringLiteral("%1 returned no root view").arg(m_project.modulePath());
    return root;
}

} // namespace velmora::host
