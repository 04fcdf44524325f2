/*
 * Wraps the general workspace frame for the contracts flow and supplies the labels, buttons,
 * header actions and card look its pages are built from. The button helpers form a chain: the move
 * and notice variants only choose a tap action and hand it to the general one, which binds the
 * text and connects the click. Confirmations run as a coroutine that waits for the dialog and
 * checks that the page is still there before showing a notice. A page calls the set-up method
 * first, then fills the column it returns.
 */
#include "features/workspace/contracts/contract_page.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "features/workspace/contracts/contract_palette.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace palette = contract_palette;

ContractPage::ContractPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
}

QVBoxLayout *ContractPage::setUpContractPage(Leading leading, const TextPair &title, const QList<QWidget *> &actions,
                                             QWidget *bottomBar, std::function<void()> onLeading)
{
    // An empty function means the caller gave no action, so the default is filled in before the
    // frame is built. The callback is moved into the frame arguments below and must not be used
    // after that.
    if (!onLeading)
        onLeading = [this] { moveContractFlow(this, ContractMoveKind::pop); };
    const PageFrame frame = setUpFrame(
        {.title = title,
         .leading = leading == Leading::back ? PageFrameArgs::Leading::backOrHome : PageFrameArgs::Leading::close,
         .onLeading = std::move(onLeading),
         .actions = actions,
         .margins = {16, 8, 16, 24},
         .spacing = 12,
         .bottomBar = bottomBar});
    // The names can be set only now, because the top bar and the scroll area come from setUpFrame.
    frame.topBar->backButton()->setObjectName(u"contractLeading"_s);
    frame.scroll->setObjectName(u"contractScroll"_s);
    return frame.column;
}

QWidget *ContractPage::bellAction()
{
    auto *bell = new design::IconButton(design::Icon::notificationsNone, palette::kNearBlack, this);
    bell->setObjectName(u"contractBell"_s);
    connect(bell, &QAbstractButton::clicked, this,
            [this] { moveContractFlow(this, ContractMoveKind::push, contract_locations::kMessages); });
    return bell;
}

QWidget *ContractPage::avatarAction(const QColor &background, const QColor &glyph)
{
    auto *avatar = new design::IconView(design::Icon::person, glyph, 18, this);
    avatar->setBackground(background, 32, -1);
    avatar->setObjectName(u"contractAvatar"_s);
    return avatar;
}

design::StyledLabel *ContractPage::label(const TextPair &text, const design::TextStyle &style)
{
    return texts().label(text, style);
}

design::ThemeButton *ContractPage::button(design::ButtonVariant variant, const TextPair &label,
                                          std::optional<design::Icon> icon, std::function<void()> onTap,
                                          const QString &objectName)
{
    auto *made = new design::ThemeButton(variant, label.text());
    made->setObjectName(objectName);
    made->setLeadingIcon(icon);
    // Captures the text by value, since the parameter is a reference that may not outlive this
    // call, and the button weakly, since the binding is held by the page's texts.
    texts().bind([made = QPointer<design::ThemeButton>(made), label] {
        if (made)
            made->setText(label.text());
    });
    // With the page as the receiver, Qt drops the connection when the page is destroyed, so a
    // callback that captured the page cannot run afterwards.
    connect(made, &QAbstractButton::clicked, this, std::move(onTap));
    return made;
}

design::ThemeButton *ContractPage::moveButton(design::ButtonVariant variant, const TextPair &label,
                                              std::optional<design::Icon> icon, ContractMoveKind kind,
                                              const QString &location, const QString &objectName)
{
    // The kind and the location are copied into the callback, so a caller may pass a temporary
    // string.
    return button(variant, label, icon, [this, kind, location] { moveContractFlow(this, kind, location); },
                  objectName);
}

design::ThemeButton *ContractPage::noticeButton(design::ButtonVariant variant, const TextPair &label,
                                                std::optional<design::Icon> icon, const QString &objectName,
                                                std::optional<TextPair> notice)
{
    // Chosen once, when the button is made, but kept as a pair of texts: demoNotice picks the
    // language at the moment of the tap.
    const TextPair shown = notice.value_or(label);
    return button(variant, label, icon, [this, shown] { demoNotice(shown); }, objectName);
}

void ContractPage::demoNotice(const TextPair &label) { design::DemoUiFeedback::recorded(this, label.text()); }

void ContractPage::confirmThenNotice(const TextPair &title, const TextPair &message, const TextPair &label)
{
    async::fireAndForget(confirmThenNoticeTask(title, message, label), "contracts");
}

// The texts are taken by value because the coroutine is suspended while the dialog is open, and
// the caller's temporaries are gone by the time it resumes.
QCoro::Task<> ContractPage::confirmThenNoticeTask(TextPair title, TextPair message, TextPair label)
{
    // Taken before the wait, while the page certainly exists. After the wait the page may have
    // been closed, so the guard is tested before anything on the page is used.
    const auto self = navigation::ownerGuard(this);
    const bool confirmed = co_await design::AppConfirmDialog::show(this, title.text(), message.text());
    if (!confirmed || !self)
        co_return;
    self->demoNotice(label);
}

// Returns a fresh value each time, so a caller can change the fill or padding of its copy without
// touching other cards.
CardLook ContractPage::cardLook(int borderWidth, qreal radius)
{
    CardLook look;
    look.fill = Qt::white;
    look.border = palette::kBorder;
    look.borderWidth = borderWidth;
    look.radius = radius;
    return look;
}

} // namespace velmora::workspace
