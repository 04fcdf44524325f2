#pragma once

#include "features/workspace/kit/workspace_card.h"

namespace velmora::design {
class StyledLabel;
}

namespace velmora::workspace {

// A label over its value: a small grey label and, 4 below, the value in bold (wrapping inside the
// tile). By default a pale grey rounded box (radius 10, padding 10 across and 8 down, no border).
class LabelValueTile : public WorkspaceCard
{
    Q_OBJECT
public:
    static CardLook defaultLook();

    LabelValueTile(TranslatedTexts &texts, const TextPair &label, const QString &value,
                   const CardLook &look = defaultLook(), QWidget *parent = nullptr);

    design::StyledLabel *labelView() const { return m_label; }
    design::StyledLabel *valueView() const { return m_value; }
    void setValue(const QString &value);

private:
    design::StyledLabel *m_label;
    design::StyledLabel *m_value;
};

} // namespace velmora::workspace
