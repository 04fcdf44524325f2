// velmora_testservice [--port N] [--proxy-port N] [--exit-on-stdin-eof]
//
// Serves the stand-in for the back-end service on 127.0.0.1 (port 0 picks a free port) and the test
// proxy beside it, then prints one line: "velmora_testservice port=<port> proxy_port=<port>".

#include "media_threads.h"
#include "test_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using velmora::testservice::TestService;

namespace {

// Serves until the application quits; the service, with every SFU session, ends before this returns.
int serve(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Service port (0: any free one)"),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption proxyPortOption(QStringLiteral("proxy-port"),
                                             QStringLiteral("Test proxy port (0: any free one)"),
                                             QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption stdinOption(QStringLiteral("exit-on-stdin-eof"),
                                         QStringLiteral("Stop when standard input closes (the parent went away)"));
    parser.addOptions({portOption, proxyPortOption, stdinOption});
    parser.process(app);

    TestService service;
    const quint16 port = service.start(quint16(parser.value(portOption).toUInt()));
    const quint16 proxyPort = service.startProxy(quint16(parser.value(proxyPortOption).toUInt()));
    if (port == 0 || proxyPort == 0) {
        std::fprintf(stderr, "velmora_testservice: cannot listen on 127.0.0.1\n");
        return 1;
    }

    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    stdinWatch.setEnabled(parser.isSet(stdinOption));
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });

    std::printf("velmora_testservice port=%u proxy_port=%u\n", unsigned(port), unsigned(proxyPort));
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_testservice"));
    const int status = serve(app);
    // The SFU's media threads end before the process does.
    velmora::testservice::endMediaThreads();
    return status;
}
