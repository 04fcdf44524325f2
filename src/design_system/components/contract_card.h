#pragma once

#include "design_system/components/decorated_box.h"
#include "design_system/components/status_tag.h"

#include <functional>
#include <optional>

namespace velmora::design {

class PrimaryButton;

// A contract in a list: a card with the layered shadow (radius 14) holding the title over the
// subtitle beside a status tag, and below them a primary action button, shown only when both the
// action label and the action callback are given.
class ContractCard : public DecoratedBox
{
    Q_OBJECT
public:
    struct Args
    {
        QString title;
        QString subtitle;
        QString statusLabel;
        StatusTagVariant statusVariant = StatusTagVariant::neutral;
        std::optional<QString> actionLabel;
        std::function<void()> onAction;
    };
    explicit ContractCard(const Args &args, QWidget *parent = nullptr);

    // The action button, or null when the card shows none.
    PrimaryButton *actionButton() const { return m_action; }

private:
    PrimaryButton *m_action = nullptr;
};

// The room the card keeps around itself for its layered shadow.
inline constexpr QMargins kContractCardShadowRoom(6, 2, 6, 10);

} // namespace velmora::design
