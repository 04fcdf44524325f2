// Opening a 6000 x 4000 JPEG (about 1 MB) in the full-screen picture viewer of a 414 x 736 window: the time
// from the open to the first painted frame of the picture, and the peak resident memory from just before
// the open (the kernel's high-water mark, reset through /proc/self/clear_refs) to that frame. For
// comparison, the same peak for decoding the whole picture at its own size. The bytes come from memory,
// so the figures are decoding and painting, not the network. Runs `--runs` openings (default 5) and
// prints the median and the largest.
//
// With --screenshot <file.png> it also saves the window with the viewer open; under Xvfb with the xcb
// platform that is what the X server shows (docs/screenshots/im/image-viewer-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
//       build/benchmarks/velmora_image_viewer_benchmark --screenshot docs/screenshots/im/image-viewer-zh.png
// (one command line)

#include "figure.h"
#include "percentile.h"

#include "core/state/provider_container.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/network_image.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/image_loader.h"
#include "features/im/screens/im_fullscreen_image_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

constexpr QSize kPicture{6000, 4000};
const QString kUrl = QStringLiteral("https://media.example.invalid/im/panorama.jpg");

class MemoryLoader : public design::ImageLoader
{
public:
    explicit MemoryLoader(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QCoro::Task<QByteArray> fetch(QUrl, qint64) override
    {
        QByteArray bytes = m_bytes; // QCoro moves from what co_return is given
        co_return bytes;
    }

private:
    QByteArray m_bytes;
};

// A landscape of gradients, bands and a grid, so that the JPEG has detail to decode.
QByteArray makeJpeg()
{
    QImage image(kPicture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kPicture.height());
    sky.setColorAt(0, QColor(0x1e, 0x3a, 0x8a));
    sky.setColorAt(0.55, QColor(0x93, 0xc5, 0xfd));
    sky.setColorAt(0.56, QColor(0x16, 0x65, 0x34));
    sky.setColorAt(1, QColor(0x4d, 0x7c, 0x0f));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 6));
    for (int x = 0; x < kPicture.width(); x += 250)
        painter.drawLine(x, 0, x, kPicture.height());
    for (int y = 0; y < kPicture.height(); y += 250)
        painter.drawLine(0, y, kPicture.width(), y);
    painter.setBrush(QColor(0xfb, 0xbf, 0x24));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(4600, 900), 420, 420);
    QFont font;
    font.setPixelSize(360);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect().adjusted(0, 1200, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("6000 × 4000"));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 85);
    return bytes;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Resets the peak resident size to the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Marks the first paint of the loaded picture.
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(design::NetworkImage *image) : m_image(image) { image->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_image && event->type() == QEvent::Paint
            && m_image->state() == design::NetworkImage::State::loaded)
            painted = true;
        return false;
    }

private:
    design::NetworkImage *m_image;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int screenshotAt = int(arguments.indexOf(QStringLiteral("--screenshot")));
    const QString screenshot = screenshotAt > 0 ? arguments.value(screenshotAt + 1) : QString();
    const int runsAt = int(arguments.indexOf(QStringLiteral("--runs")));
    const int runs = runsAt > 0 ? std::max(1, arguments.value(runsAt + 1).toInt()) : 5;

    const QByteArray jpeg = makeJpeg();
    std::printf("picture: %dx%d JPEG, %.1f MB\n", kPicture.width(), kPicture.height(), jpeg.size() / 1e6);
    design::setDefaultImageLoader(std::make_shared<MemoryLoader>(jpeg));

    QWidget window;
    window.resize(414, 736);
    auto *modals = new design::ModalHost(&window);
    window.show();
    waitFor([&] { return window.isVisible(); }, 5000);
    QCoreApplication::processEvents();
    state::ProviderContainer container;

    std::vector<double> firstFrameMs;
    std::vector<double> peakMiB;
    for (int run = 0; run < runs; ++run) {
        design::ImageCache::instance().clear(); // every opening fetches and decodes
        QCoreApplication::processEvents();
        const qint64 before = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        auto viewing = im::ImFullscreenImageViewer::open(&window, container, kUrl + QStringLiteral("?run=%1").arg(run));
        auto *viewer = qobject_cast<im::ImFullscreenImageViewer *>(modals->topContent());
        PaintProbe probe(viewer->image());
        if (!waitFor([&] { return probe.painted; }, 30'000)) {
            std::fprintf(stderr, "the picture was never painted (state %d, url %s, size %dx%d, visible %d)\n",
                         int(viewer->image()->state()), qPrintable(viewer->image()->url()), viewer->width(),
                         viewer->height(), int(viewer->image()->isVisible()));
            return 1;
        }
        firstFrameMs.push_back(timer.nsecsElapsed() / 1e6);
        peakMiB.push_back((statusKiB("VmHWM:") - before) / 1024.0);
        std::printf("run %d: first frame %.1f ms, peak +%.1f MiB over %.1f MiB (decoded %dx%d)\n", run + 1,
                    firstFrameMs.back(), peakMiB.back(), before / 1024.0, viewer->image()->image().width(),
                    viewer->image()->image().height());
        if (!screenshot.isEmpty() && run == runs - 1) {
            QThread::msleep(200);
            QCoreApplication::processEvents();
            const QPixmap shot = QGuiApplication::platformName() == QLatin1String("xcb")
                                     ? window.screen()->grabWindow(window.winId())
                                     : window.grab();
            if (!shot.save(screenshot)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
                return 1;
            }
            std::printf("screenshot: %s\n", qPrintable(screenshot));
        }
        modals->closeTop();
        waitFor([&] { return viewing.isReady(); }, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("viewer: first painted frame median %.1f ms, max %.1f ms; peak resident memory median +%.1f MiB, "
                "max +%.1f MiB\n",
                benchmarks::percentile(firstFrameMs, 0.5), benchmarks::percentile(firstFrameMs, 1.0),
                benchmarks::percentile(peakMiB, 0.5), benchmarks::percentile(peakMiB, 1.0));
    benchmarks::printFigure("image_viewer.first_frame.median_ms", benchmarks::percentile(firstFrameMs, 0.5));
    benchmarks::printFigure("image_viewer.peak_mib", benchmarks::percentile(peakMiB, 0.5));

    // For comparison: the whole picture decoded at its own size.
    const qint64 before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256);
    const QImage full = reader.read();
    const double fullPeakMiB = (statusKiB("VmHWM:") - before) / 1024.0;
    std::printf("full-size decode: %dx%d in %.1f ms, peak resident memory +%.1f MiB\n", full.width(), full.height(),
                timer.nsecsElapsed() / 1e6, fullPeakMiB);
    benchmarks::printFigure("image_viewer.full_decode_peak_mib", fullPeakMiB);
    design::setDefaultImageLoader(nullptr);
    return 0;
}
