#pragma once

#include "design_system/components/decorated_box.h"
#include "design_system/utils/icons.h"
#include "features/workspace/kit/text_pair.h"

#include <QColor>

#include <functional>

namespace velmora::design {
class StyledLabel;
}

namespace velmora::workspace {

// A row of the workspace lists: a glyph in a rounded tinted tile, the title (semi-bold, one line) over
// the grey subtitle (at most two lines), then an optional trailing view and an optional chevron. With a
// tap callback the whole row is one tap target. Without a border of its own unless `bordered`.
class WorkspaceListRow : public design::DecoratedBox
{
    Q_OBJECT
public:
    struct Args
    {
        design::Icon icon = design::Icon::description;
        QColor iconColor;      // invalid: the accent blue
        QColor iconBackground; // invalid: the pale blue
        TextPair title;
        TextPair subtitle;
        QWidget *trailing = nullptr;
        bool chevron = true;
        bool bordered = false;
        std::function<void()> onTap;
    };

    WorkspaceListRow(TranslatedTexts &texts, Args args, QWidget *parent = nullptr);

    design::StyledLabel *titleLabel() const { return m_title; }
    design::StyledLabel *subtitleLabel() const { return m_subtitle; }

private:
    design::StyledLabel *m_title;
    design::StyledLabel *m_subtitle;
};

} // namespace velmora::workspace
