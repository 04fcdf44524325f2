#pragma once

#include "design_system/components/decorated_box.h"
#include "design_system/utils/icons.h"

#include <QColor>

#include <functional>
#include <optional>

namespace velmora::design {
class IconView;
class StyledLabel;
}

namespace velmora::settings {

// One row of a settings list: a leading icon, the title over an optional subtitle (at most two lines,
// cut with an ellipsis), and an optional trailing chevron. A tap calls the tap callback.
class SettingsTile : public design::DecoratedBox
{
    Q_OBJECT
public:
    struct Args
    {
        design::Icon icon = design::Icon::chevronRight;
        std::function<void()> onTap = {};
        bool chevron = true;
        std::optional<QColor> color = std::nullopt; // icon and title; none: the theme's
    };

    explicit SettingsTile(const Args &args, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QString subtitle() const;
    // An empty subtitle hides it.
    void setSubtitle(const QString &subtitle);

    design::StyledLabel *titleLabel() const { return m_title; }
    design::StyledLabel *subtitleLabel() const { return m_subtitle; }
    bool hasChevron() const { return m_chevron != nullptr; }

private:
    design::StyledLabel *m_title;
    design::StyledLabel *m_subtitle;
    design::IconView *m_chevron = nullptr;
};

} // namespace velmora::settings
