#pragma once

#include <QColor>
#include <QWidget>

namespace velmora::workspace {

// A progress value as drawn: limited to 0..1 (NaN counts as 0).
qreal clampedProgress(qreal progress);
// The filled width of a bar `width` wide at `progress`.
qreal progressFillWidth(qreal progress, qreal width);
// The sweep of a ring at `progress`, in degrees (clockwise from the top when drawn).
qreal progressSweepDegrees(qreal progress);

// A pill-shaped horizontal bar: the track across the width, filled from the left to the progress.
class ProgressBar : public QWidget
{
    Q_OBJECT
public:
    ProgressBar(qreal progress, const QColor &fill, const QColor &track, int height = 6, QWidget *parent = nullptr);

    qreal progress() const { return m_progress; }
    QColor fillColor() const { return m_fill; }

    QSize sizeHint() const override { return QSize(120, m_height); }
    QSize minimumSizeHint() const override { return QSize(8, m_height); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_progress;
    QColor m_fill;
    QColor m_track;
    int m_height;
};

// A ring `diameter` across with a stroke of `stroke`: the track all round, the progress clockwise from
// the top, and an optional text in the middle ("99.8").
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    ProgressRing(qreal progress, int diameter, qreal stroke, const QColor &fill, const QColor &track,
                 const QString &centreText = {}, QWidget *parent = nullptr);

    qreal progress() const { return m_progress; }
    QString centreText() const { return m_text; }

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_progress;
    int m_diameter;
    qreal m_stroke;
    QColor m_fill;
    QColor m_track;
    QString m_text;
};

} // namespace velmora::workspace
