#pragma once

#include <QImage>
#include <QWidget>

namespace velmora::design {

// The product wordmark: the branding image drawn at the given height, never wider than the maximum
// width (a wide image is scaled down as a whole). Without the image file the name is drawn in the
// brand blue instead.
class AppWordmark : public QWidget
{
    Q_OBJECT
public:
    AppWordmark(int height, int maxWidth, QWidget *parent = nullptr);

    // Where the image is looked for: data/vantrel_assets/branding/app_wordmark.png beside the program.
    static QString assetPath();
    // Replaces the image (tests, or a caller that has it in memory).
    void setImage(const QImage &image);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal aspectRatio() const;

    int m_height;
    int m_maxWidth;
    QImage m_image;
};

} // namespace velmora::design
