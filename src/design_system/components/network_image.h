#pragma once

#include "design_system/theme/text_style.h"
#include "design_system/utils/image_loader.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <memory>

class QTimer;

namespace velmora::design {

// A picture from the network: a spinner while its bytes arrive, the picture once decoded, a failure
// text (or a broken-image glyph) when it cannot be had. Only http and https URLs are fetched; a body
// larger than the size cap fails; pictures are decoded off the UI thread at the size they are shown
// (never larger than they are) within an allocation limit, and kept in the shared cache. A fetch that no
// view wants any more (its URL changed or cleared, the view gone) is cancelled.
class NetworkImage : public QWidget
{
    Q_OBJECT
public:
    enum class State { empty, loading, loaded, failed };
    enum class Fit { cover, contain };

    static constexpr qint64 kDefaultMaxBytes = 10 * 1024 * 1024;
    // The most memory one decode may allocate: a picture that would need more (a hostile header, or a
    // huge picture whose format cannot be decoded scaled) fails instead of exhausting memory.
    static constexpr int kDecodeAllocationLimitMiB = 96;

    explicit NetworkImage(QWidget *parent = nullptr);
    // With a loader of its own instead of the default one.
    NetworkImage(std::shared_ptr<ImageLoader> loader, QWidget *parent = nullptr);
    ~NetworkImage() override;

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    void setFit(Fit fit);
    void setCornerRadius(qreal radius);
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    void setSpinnerColor(const QColor &color);
    // Shown centred when the picture cannot be loaded; empty shows a broken-image glyph instead.
    void setFailureText(const QString &text, const TextStyle &style);

    State state() const { return m_state; }
    // The decoded picture (at the shown size) and the picture's own size once known.
    QImage image() const { return m_image; }
    QSize naturalSize() const { return m_naturalSize; }

Q_SIGNALS:
    void stateChanged(velmora::design::NetworkImage::State state);
    // The picture's own width and height, once decoded (both above 0).
    void naturalSizeKnown(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> load(QString url, int generation);
    void dropInterest();
    QSize targetPixels() const;
    void setState(State state);

    std::shared_ptr<ImageLoader> m_loader;
    QString m_url;
    int m_generation = 0;
    std::shared_ptr<network::CancelToken> m_interest; // of the load under way
    State m_state = State::empty;
    Fit m_fit = Fit::cover;
    qreal m_radius = 0;
    qint64 m_maxBytes = kDefaultMaxBytes;
    QImage m_image;
    QSize m_naturalSize;
    QSize m_decodedFor;
    QColor m_spinnerColor;
    QString m_failureText;
    TextStyle m_failureStyle;
    QTimer *m_spinTimer;
    int m_frame = 0;
};

} // namespace velmora::design
