#pragma once

#include "design_system/components/decorated_box.h"
#include "design_system/utils/icons.h"

#include <functional>

namespace velmora::design {

class StyledLabel;

// The room that a surface raised to elevation 2 keeps around itself for its shadow.
inline constexpr QMargins kRaisedSurfaceRoom(3, 2, 3, 4);

// A raised row (radius 12): the leading view, a gap of 16, the title on one line over the italic
// subtitle on at most two lines (both cut with an ellipsis), a gap of 12, the trailing view and a
// chevron. A tap calls the tap callback. Absent views leave their place and gap out.
class AppListItem : public DecoratedBox
{
    Q_OBJECT
public:
    AppListItem(const QString &title, const QString &subtitle, QWidget *leading, QWidget *trailing,
                std::function<void()> onTap, QWidget *parent = nullptr);

    StyledLabel *titleLabel() const { return m_title; }
    StyledLabel *subtitleLabel() const { return m_subtitle; }

private:
    StyledLabel *m_title;
    StyledLabel *m_subtitle;
};

// A raised card (radius 10) with a title over a body text; it does not react to taps.
class InfoCard : public DecoratedBox
{
    Q_OBJECT
public:
    InfoCard(const QString &title, const QString &body, QWidget *parent = nullptr);

    StyledLabel *titleLabel() const { return m_title; }
    StyledLabel *bodyLabel() const { return m_body; }

private:
    StyledLabel *m_title;
    StyledLabel *m_body;
};

// A list row: a leading icon in the primary colour, the title over the subtitle, a chevron; a tap
// calls the tap callback.
class RecordItem : public DecoratedBox
{
    Q_OBJECT
public:
    RecordItem(const QString &title, const QString &subtitle, Icon icon, std::function<void()> onTap,
               QWidget *parent = nullptr);

    StyledLabel *titleLabel() const { return m_title; }
    StyledLabel *subtitleLabel() const { return m_subtitle; }

private:
    StyledLabel *m_title;
    StyledLabel *m_subtitle;
};

// A raised card (radius 10) of a business partner: a round avatar with an office-building icon, then
// the title over the subtitle. A tap calls the tap callback when one is given.
class PartnerCard : public DecoratedBox
{
    Q_OBJECT
public:
    PartnerCard(const QString &title, const QString &subtitle, std::function<void()> onTap = {},
                QWidget *parent = nullptr);

    StyledLabel *titleLabel() const { return m_title; }
    StyledLabel *subtitleLabel() const { return m_subtitle; }

private:
    StyledLabel *m_title;
    StyledLabel *m_subtitle;
};

// A hub's action: a bordered tile (radius 12) with a 48 by 48 icon box, the title over the subtitle
// and a faint trailing icon. A tap calls the tap callback.
class HubActionTile : public DecoratedBox
{
    Q_OBJECT
public:
    struct Args
    {
        Icon icon;
        QColor iconBackground;
        QString title;
        QString subtitle;
        std::function<void()> onTap;
        QColor iconColor = QColor(0xFF246BFD);
        Icon trailingIcon = Icon::chevronRight;
    };
    explicit HubActionTile(const Args &args, QWidget *parent = nullptr);
};

} // namespace velmora::design
