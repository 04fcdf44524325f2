#pragma once

// The two views of the group management page that no other page has: the group's round avatar and
// the group name card.

#include <QAbstractButton>
#include <QWidget>

namespace velmora::design {
class IconView;
class NetworkImage;
class StyledLabel;
}

namespace velmora::im {

class ImLetterAvatar;

// A circle of `side` pixels: the picture at `url` (a service path or an http(s) URL) cropped to cover
// it, or the letter on a pale tint when there is no picture or it fails to load.
class ImGroupAvatar : public QWidget
{
    Q_OBJECT
public:
    ImGroupAvatar(const QString &letter, const QString &url, int side, QWidget *parent = nullptr);

    QString letter() const;
    // True while the picture stands in front of the letter.
    bool showsPicture() const;

private:
    ImLetterAvatar *m_letter;
    design::NetworkImage *m_picture = nullptr;
};

// "群名称", then "群号 <number>" (bold, blue, spaced) when there is a number, then the group's name;
// an edit pen at the end when `editable`. Clicked like any button.
class ImGroupNameCard : public QAbstractButton
{
    Q_OBJECT
public:
    ImGroupNameCard(const QString &groupNo, const QString &name, bool editable, QWidget *parent = nullptr);

    QString shownName() const;
    QString shownNumber() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    design::StyledLabel *m_number;
    design::StyledLabel *m_name;
};

} // namespace velmora::im
