/*
 * Turns a stored avatar value into a URL and shows it as a round picture, or as a person icon when
 * it cannot be fetched. setValue() runs the value through resolveAvatarUrl() and
 * isFetchableAvatarUrl(), and the URL then held by the picture widget is the state that
 * showsIcon() and paintEvent() read.
 */
#include "features/workspace/profile/profile_avatar.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/network_image.h"

#include <QPainter>
#include <QUrl>

namespace velmora::workspace {

namespace {

const QColor kPictureBackground(0xFFE8F0FF);

} // namespace

QString resolveAvatarUrl(const QString &value, const QString &baseUrl)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return trimmed;
    QString base = baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    return trimmed.startsWith(u'/') ? base + trimmed : base + u'/' + trimmed;
}

bool isFetchableAvatarUrl(const QString &resolvedUrl)
{
    const QUrl url(resolvedUrl);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

ProfileAvatarView::ProfileAvatarView(int radius, QString baseUrl, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_baseUrl(std::move(baseUrl))
    , m_icon(new design::IconView(design::Icon::person, Qt::white, radius, this))
    , m_picture(new design::NetworkImage(this))
{
    // The size has to be fixed before rect() is read below: a radius of 42 gives an 84 by 84
    // square, and a corner radius of 42 makes the picture a full circle.
    setFixedSize(sizeHint());
    m_icon->setGeometry(rect());
    m_picture->setGeometry(rect());
    m_picture->setCornerRadius(radius);
    m_picture->setSpinnerColor(QColor(kProfileAccent));
    // A failed picture leaves the background: the view steps aside rather than showing a glyph.
    connect(m_picture, &design::NetworkImage::stateChanged, this, [this](design::NetworkImage::State state) {
        if (state == design::NetworkImage::State::failed)
            m_picture->hide();
    });
    setValue({});
}

void ProfileAvatarView::setValue(const QString &value)
{
    m_value = value;
    const QString url = resolveAvatarUrl(value, m_baseUrl);
    const bool icon = !isFetchableAvatarUrl(url);
    m_icon->setVisible(icon);
    // Shown again before the new URL is set, since an earlier failure may have hidden the picture.
    m_picture->setVisible(!icon);
    m_picture->setUrl(icon ? QString() : url);
    update();
}

QString ProfileAvatarView::shownUrl() const { return m_picture->url(); }

// Goes by the URL and not by visibility, so a failed picture, hidden but with its URL kept, still
// counts as a picture and gets the light blue fill.
bool ProfileAvatarView::showsIcon() const { return m_picture->url().isEmpty(); }

QSize ProfileAvatarView::sizeHint() const { return {2 * m_radius, 2 * m_radius}; }

void ProfileAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(showsIcon() ? QColor(kProfileAccent) : kPictureBackground);
    painter.drawEllipse(rect());
}

} // namespace velmora::workspace
