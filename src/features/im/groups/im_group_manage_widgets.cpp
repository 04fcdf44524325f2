/*
 * Draws the group's avatar and its name card. The avatar puts a network picture over a letter, so
 * the letter shows through whenever the picture is absent or has failed. The name card is a button
 * made of child labels; it paints only the hover and press wash itself and leaves the tap to
 * whoever connects to clicked().
 */
#include "features/im/groups/im_group_manage_widgets.h"

#include "features/im/content/media_url.h"
#include "features/im/friends/im_friend_widgets.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/network_image.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImGroupAvatar::ImGroupAvatar(const QString &letter, const QString &url, int side, QWidget *parent)
    : QWidget(parent)
    , m_letter(new ImLetterAvatar(letter, side, this))
{
    setFixedSize(side, side);
    const QString trimmed = url.trimmed();
    // A blank URL creates no picture, which is why showsPicture() tests the pointer first.
    if (trimmed.isEmpty())
        return;
    m_picture = new design::NetworkImage(this);
    m_picture->setObjectName(u"groupAvatarPicture"_s);
    m_picture->setGeometry(rect());
    m_picture->setFit(design::NetworkImage::Fit::cover);
    // Half the side makes the square a circle: 22 for a side of 44.
    m_picture->setCornerRadius(side / 2.0);
    // Connected before setUrl(), so a state change during that call is not missed. A failure hides
    // the picture and bares the letter; any other state shows it again.
    connect(m_picture, &design::NetworkImage::stateChanged, this, [this](design::NetworkImage::State state) {
        m_picture->setVisible(state != design::NetworkImage::State::failed);
    });
    m_picture->setUrl(imResolveMediaUrl(trimmed));
}

QString ImGroupAvatar::letter() const { return m_letter->letter(); }

bool ImGroupAvatar::showsPicture() const
{
    // isVisibleTo() asks whether the picture would show if the avatar did, so the answer holds
    // before the page is on screen.
    return m_picture && m_picture->isVisibleTo(this) && m_picture->state() != design::NetworkImage::State::failed;
}

ImGroupNameCard::ImGroupNameCard(const QString &groupNo, const QString &name, bool editable, QWidget *parent)
    : QAbstractButton(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the wash in paintEvent() depends
    // on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *title = new design::StyledLabel(u"群名称"_s, theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
    column->addWidget(title);
    const QString number = groupNo.trimmed();
    m_number = new design::StyledLabel(number.isEmpty() ? QString() : u"群号 "_s + number,
                                       theme.text.bodyMedium.withColor(theme.colors.primary)
                                           .withWeight(QFont::Bold)
                                           .withLetterSpacing(1));
    m_number->setObjectName(u"groupNumber"_s);
    // A number of spaces only counts as none. shownNumber() reads this visibility back, and a
    // hidden label takes no room in the column.
    m_number->setVisible(!number.isEmpty());
    column->addWidget(m_number);
    m_name = new design::StyledLabel(name, theme.text.titleMedium.withWeight(QFont::Bold));
    m_name->setObjectName(u"groupName"_s);
    column->addWidget(m_name);
    row->addLayout(column, 1);
    if (editable)
        row->addWidget(new design::IconView(design::Icon::edit, theme.colors.onSurfaceVariant, 20), 0, Qt::AlignVCenter);
}

QString ImGroupNameCard::shownName() const { return m_name->text(); }
QString ImGroupNameCard::shownNumber() const { return m_number->isVisibleTo(this) ? m_number->text() : QString(); }

QSize ImGroupNameCard::sizeHint() const { return layout()->sizeHint(); }

// At rest nothing is painted; the labels and the icon are children and draw themselves.
void ImGroupNameCard::paintEvent(QPaintEvent *)
{
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    QColor wash = design::currentTheme().colors.onSurface;
    // A pressed card is usually under the pointer too, so isDown() decides: 8% when pressed, 4%
    // for hover alone.
    wash.setAlphaF(isDown() ? 0.08 : 0.04);
    painter.fillRect(rect(), wash);
}

} // namespace velmora::im
