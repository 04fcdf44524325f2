#pragma once

#include "design_system/components/decorated_box.h"
#include "features/workspace/kit/text_pair.h"

#include <QColor>

#include <functional>

namespace velmora::workspace {

// How a workspace card looks: a flat rounded box in the surface colour with a hairline border.
struct CardLook
{
    qreal radius = 12;
    QMargins padding{14, 14, 14, 14};
    QColor fill;        // invalid: the theme's surface colour
    QColor border;      // invalid: the hairline colour
    qreal borderWidth = 1;
    QMargins outer;     // space around the box (below it, between cards)
};

// A card of the workspace pages around a column of content (contentLayout()). With a tap callback the
// whole card is one tap target (also Enter or Space while focused).
class WorkspaceCard : public design::DecoratedBox
{
    Q_OBJECT
public:
    explicit WorkspaceCard(const CardLook &look = {}, std::function<void()> onTap = {}, QWidget *parent = nullptr);
};

// A section's header line: the bold title, optionally over a grey subtitle, at the left, and an
// optional trailing view (a text button) at the right.
class SectionTitleRow : public QWidget
{
    Q_OBJECT
public:
    SectionTitleRow(TranslatedTexts &texts, const TextPair &title, const TextPair &subtitle = {},
                    QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

// A titled card: the header line (SectionTitleRow), a gap of 10 and the content.
class WorkspaceSectionCard : public WorkspaceCard
{
    Q_OBJECT
public:
    WorkspaceSectionCard(TranslatedTexts &texts, const TextPair &title, QWidget *content, QWidget *trailing = nullptr,
                         const CardLook &look = {}, QWidget *parent = nullptr);
};

} // namespace velmora::workspace
