/*
 * Finds out which texts a widget paints by rendering it onto a paint device that draws nothing and
 * records text runs. QPainter asks the device for its metrics and sends its drawing to the
 * device's engine, which stores the text with its mapped position. paintedTexts() returns the runs
 * in paint order, and paintedLines() sorts and joins them into lines by baseline.
 */
#include "support/painted_texts.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora::testing {
namespace {

// Keeps the text runs and draws nothing. It claims every feature, so that the painter hands it text as
// text rather than as paths.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        // Text arrives in the painter's logical coordinates, so the latest transform is kept to
        // map them to the device. Other state changes leave it as it was.
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &point, const QTextItem &item) override
    {
        // Icons are glyphs of the icon font, in the private use area: drawings, not text.
        const QString text = item.text();
        // all_of is true for an empty string, hence the separate test for emptiness. A run that
        // mixes icons with ordinary characters is kept whole.
        const bool icon = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_PrivateUse; });
        if (!text.isEmpty() && !icon)
            texts.append({text, m_transform.map(point)});
    }

    QList<PaintedText> texts;

private:
    QTransform m_transform;
};

// A device the size of the widget, at the widget's own resolution, so that texts are laid out and cut as
// they are on screen.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QWidget *widget)
        : m_size(widget->size())
        , m_dpiX(widget->logicalDpiX())
        , m_dpiY(widget->logicalDpiY())
    {}
    ~RecordingDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<PaintedText> &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Derived from the resolution at 25.4 mm to the inch: 960 pixels at 96 dpi give 254
            // mm.
            return int(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM:
            return int(m_size.height() * 25.4 / m_dpiY);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same factor, so it expresses the ratio of 1 reported
            // above.
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Mutable because paintEngine() is const but must hand out an engine that painting changes.
    mutable RecordingEngine m_engine;
};

} // namespace

QList<PaintedText> paintedTexts(QWidget *widget)
{
    RecordingDevice device(widget);
    // Painting happens synchronously within this call and includes child widgets, so the runs are
    // complete when it returns.
    widget->render(&device);
    return device.texts();
}

QStringList paintedLines(QWidget *widget)
{
    QList<PaintedText> runs = paintedTexts(widget);
    // Runs whose baselines differ by at most one pixel are compared by x, so that small vertical
    // offsets do not upset the reading order. Runs that compare equal keep their paint order.
    std::stable_sort(runs.begin(), runs.end(), [](const PaintedText &a, const PaintedText &b) {
        if (std::abs(a.at.y() - b.at.y()) > 1)
            return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    QStringList lines;
    qreal baseline = 0;
    for (const PaintedText &run : std::as_const(runs)) {
        // The first run of a line sets its baseline and later ones do not move it: runs at 20,
        // 20.5 and 36 make two lines.
        if (lines.isEmpty() || std::abs(run.at.y() - baseline) > 1) {
            lines.append(run.text);
            baseline = run.at.y();
        } else {
            // Joined without a separator, so neighbouring runs "Name" and "12:30" read
            // "Name12:30".
            lines.last() += run.text;
        }
    }
    return lines;
}

} // namespace velmora::testing
