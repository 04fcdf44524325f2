#include "linux/host_runner.h"

#include "core/entry_arguments.h"
#include "core/log/log.h"
#include "core/platform/plugin_registry.h"
#include "linux/main_window.h"
#include "linux/module_loader.h"
#include "linux/plugin_registrant.h"

#include <QApplication>

namespace velmora::host {

int runHost(int argc, char **argv)
{
    // Taken before QApplication removes the options it understands: the module gets every argument.
    std::vector<std::string> entryArguments = entryArgumentsFromUtf8(argc, argv);

    // Qt Multimedia's FFmpeg backend needs no further packages (the GStreamer one needs its plug-in
    // sets for every format); a choice made in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmorax"));

    platform::PluginRegistry registry;
    QObject plugins;
    registerHostPlugins(registry, &plugins);

    ModuleLoader loader(EngineProject::besideExecutable(std::move(entryArguments)));
    MainWindow window;
    QWidget *root = loader.start(&registry);
    if (!root) {
        log::write(u"host", u"moduleStartFailed", {{QStringLiteral("reason"), loader.errorString()}});
        return 1;
    }
    window.embedChildView(root);
    window.showOnFirstFrame();
    // What the module queued for its root view as it started is delivered before the event loop runs:
    // exec() first connects the accessibility bridge, a blocking round trip on the session bus, and the
    // module's first start-up steps wait on their worker threads meanwhile.
    QCoreApplication::sendPostedEvents(root);
    return application.exec();
}

} // namespace velmora::host
