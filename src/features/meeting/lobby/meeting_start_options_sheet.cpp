/*
 * Shows a sheet around the invite configuration panel and waits for the user's choice. The panel
 * edits a controller, the start button reads it and closes the sheet with a payload, and the
 * waiting coroutine unpacks that payload for its caller.
 */
#include "features/meeting/lobby/meeting_start_options_sheet.h"

#include "features/meeting/screens/meeting_invite_config_panel.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/theme_button.h"
#include "l10n/active_localization.h"
#include "screen_kit/notices.h"
#include "screen_kit/sheet_column.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QCoro::Task<std::optional<MeetingStartOptionsPayload>> showMeetingStartOptionsSheet(QWidget *context,
                                                                                  state::ProviderContainer &container,
                                                                                  QString title)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *content = new kit::SheetColumn(u"meetingStartOptionsSheet"_s, title, {.margins = {20, 4, 20, 16}, .spacing = 14});
    // Parented to the content because both the panel and the click handler use it for as long as
    // the sheet exists.
    auto *config = new MeetingInviteConfigController(content);
    content->column()->addWidget(new MeetingInviteConfigPanel(container, config, false));
    design::ThemeButton *start =
        content->addButton(u"meetingStartOptionsStart"_s, design::ButtonVariant::filled, l10n::pick(u"开始"_s, u"Start"_s));
    content->addCancelButton(u"meetingStartOptionsCancel"_s);

    QObject::connect(start, &QAbstractButton::clicked, content, [content, config] {
        // Returning without finishing keeps the sheet open, so the user can add someone or change
        // the policy.
        if (config->isInviteOnly() && config->inviteIds().isEmpty()) {
            kit::showNotice(content, l10n::pick(u"选择「仅限邀请」时至少添加一名受邀用户"_s,
                                                          u"Invite-only meetings need at least one invited user"_s));
            return;
        }
        // The type given here must be the one cast to below; a different one would be taken for a
        // cancelled sheet.
        design::ModalHost::finish(content, MeetingStartOptionsPayload{config->joinPolicy(), config->sortedInviteIds()});
    });

    auto showing = host->showSheet(content, {.maxHeightFraction = 1.0});
    const std::any answer = co_await showing;
    // An answer without a payload gives null here rather than an exception, and becomes nullopt.
    if (const auto *payload = std::any_cast<MeetingStartOptionsPayload>(&answer))
        co_return *payload;
    co_return std::nullopt;
}

} // namespace velmora::meeting
