#pragma once

#include "design_system/components/theme_button.h"
#include "design_system/theme/text_style.h"
#include "features/workspace/contracts/contract_moves.h"
#include "features/workspace/kit/workspace_card.h"
#include "features/workspace/kit/workspace_page.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::workspace {

// The base of the contracts flow's pages (all but the centre): the workspace's page frame with a back
// arrow or close icon that always shows and runs the flow's own move, the title and the actions, a
// scrolling column inset 16 on the left and right, and an optional bar under it; the page background
// stays transparent. Texts follow the language in place.
//
// Object names: "contractLeading" (the top bar's leading button), "contractBell", "contractAvatar", "contractScroll".
class ContractPage : public WorkspacePage
{
    Q_OBJECT
public:
    enum class Leading { back, close };

    explicit ContractPage(state::ProviderContainer &container, QWidget *parent = nullptr);

protected:
    // Lays the page out and returns the column the page fills. The leading icon runs `onLeading`
    // (by default it pops the page).
    QVBoxLayout *setUpContractPage(Leading leading, const TextPair &title, const QList<QWidget *> &actions,
                                   QWidget *bottomBar = nullptr, std::function<void()> onLeading = {});

    // Header actions: the bell (pushes the message centre) and the placeholder avatar (no action).
    QWidget *bellAction();
    QWidget *avatarAction(const QColor &background, const QColor &glyph);

    design::StyledLabel *label(const TextPair &text, const design::TextStyle &style);
    // A button whose label follows the language and that runs `onTap`.
    design::ThemeButton *button(design::ButtonVariant variant, const TextPair &label, std::optional<design::Icon> icon,
                                std::function<void()> onTap, const QString &objectName);
    // A button that moves the flow.
    design::ThemeButton *moveButton(design::ButtonVariant variant, const TextPair &label,
                                    std::optional<design::Icon> icon, ContractMoveKind kind, const QString &location,
                                    const QString &objectName);
    // A button that shows the demo notice for its own label (or for `notice` when given).
    design::ThemeButton *noticeButton(design::ButtonVariant variant, const TextPair &label,
                                      std::optional<design::Icon> icon, const QString &objectName,
                                      std::optional<TextPair> notice = std::nullopt);

    // The demonstration notice for `label` in the active language.
    void demoNotice(const TextPair &label);
    // A confirmation dialog with the default buttons; the demo notice for `label` once confirmed while
    // the page is still shown. Cancel or dismissal does nothing.
    void confirmThenNotice(const TextPair &title, const TextPair &message, const TextPair &label);

    // A white card with a border of `borderWidth` in the light border grey.
    static CardLook cardLook(int borderWidth = 1, qreal radius = 12);

private:
    QCoro::Task<> confirmThenNoticeTask(TextPair title, TextPair message, TextPair label);
};

} // namespace velmora::workspace
