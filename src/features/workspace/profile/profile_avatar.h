#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora::design {
class IconView;
class NetworkImage;
}

namespace velmora::workspace {

// The accent blue of the profile's icon circle and badges.
inline constexpr QRgb kProfileAccent = 0xFF246BFD;

// Where an avatar value is fetched from: a value with a scheme as it stands, any other value joined to
// `baseUrl` (one trailing "/" of the base dropped) with exactly one "/" between them. Empty for an empty
// or blank value.
QString resolveAvatarUrl(const QString &value, const QString &baseUrl);

// Whether a resolved avatar URL is fetched at all: http and https only; any other scheme shows the
// person icon, as an empty value does.
bool isFetchableAvatarUrl(const QString &resolvedUrl);

// A round avatar of a given radius: the person icon on the accent circle when the value is empty, blank
// or not fetchable, otherwise the picture on a light blue circle. A picture that cannot be loaded
// leaves the light blue circle, with no message.
class ProfileAvatarView : public QWidget
{
    Q_OBJECT
public:
    ProfileAvatarView(int radius, QString baseUrl, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const { return m_value; }
    // The URL the picture is fetched from; empty while the icon shows.
    QString shownUrl() const;
    bool showsIcon() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    QString m_baseUrl;
    QString m_value;
    design::IconView *m_icon;
    design::NetworkImage *m_picture;
};

} // namespace velmora::workspace
