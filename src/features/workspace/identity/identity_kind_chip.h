#pragma once

#include "design_system/utils/icons.h"

#include <QAbstractButton>

namespace velmora::workspace {

// One choice of account kind: an icon over a semi-bold label in a rounded box, blue with a 2-wide blue
// border while selected, grey on white with a 1-wide grey border otherwise. Clicks are the page's.
class IdentityKindChip : public QAbstractButton
{
    Q_OBJECT
public:
    IdentityKindChip(design::Icon icon, QWidget *parent = nullptr);

    bool isSelectedKind() const { return m_selected; }
    void setSelectedKind(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    design::Icon m_icon;
    bool m_selected = false;
};

} // namespace velmora::workspace
