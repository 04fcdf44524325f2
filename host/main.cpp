// Host process entry: loads the application module from data/app.so and shows its root view.

#include "core/platform/module_entry.h"
#include "core/platform/plugin_registry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);

    const QString modulePath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary module(modulePath);
    if (!module.load()) {
        std::fprintf(stderr, "velmorax: cannot load %s: %s\n", qPrintable(modulePath), qPrintable(module.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<velmora::platform::ModuleEntryFunction>(
        module.resolve(velmora::platform::kModuleEntrySymbol));
    if (!entry) {
        std::fprintf(stderr, "velmorax: %s has no module entry\n", qPrintable(modulePath));
        return 1;
    }

    std::vector<QByteArray> arguments;
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toUtf8());
    std::vector<const char *> argumentPointers;
    for (const QByteArray &argument : arguments)
        argumentPointers.push_back(argument.constData());

    velmora::platform::PluginRegistry registry;
    QWidget *root = entry(int(argumentPointers.size()), argumentPointers.data(), &registry);
    if (!root) {
        std::fprintf(stderr, "velmorax: the module returned no root view\n");
        return 1;
    }
    root->setWindowTitle(QStringLiteral("Velmora"));
    root->resize(414, 736);
    root->show();
    const int exitCode = application.exec();
    delete root;
    return exitCode;
}
