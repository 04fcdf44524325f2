// The baseline of the start-up benchmark (scripts/bench-startup.sh): a bare Qt Widgets window of the
// main window's size, shown at once.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("BareQtWindow"));
    window.resize(414, 736);
    window.show();
    return application.exec();
}
