/*
 * Builds a settings tab as one scrolling card of rows and keeps its two switches in step with the
 * notification settings held by a provider. A click on a switch goes out to the notifier, and the
 * new value comes back through the listener on m_scope, which stores it in m_settings and calls
 * show(). shownSettings() decides which value counts at the moment, and show() spreads it over the
 * switches and their rows. The other rows push a location or show a notice and touch no state.
 */
#include "features/im/workspace/im_workspace_mine_tab.h"

#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/selection_controls.h"
#include "screen_kit/deferral.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/tile.h"
#include "screen_kit/scroll_body.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImWorkspaceMineTab::ImWorkspaceMineTab(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_scope(container)
{
    setObjectName(u"imWorkspaceMineTab"_s);
    m_sound = new design::AppSwitch;
    m_sound->setObjectName(u"soundSwitch"_s);
    m_sound->setCheckable(true);
    m_mute = new design::AppSwitch;
    m_mute->setObjectName(u"muteCurrentSwitch"_s);
    m_mute->setCheckable(true);
    // The switches show the stored value; a click asks the notifier, and the value comes back to them.
    connect(m_sound, &QAbstractButton::clicked, this, [this](bool checked) {
        // A checkable button has already flipped itself when clicked arrives, so this puts the old
        // state back until the settings confirm the change. For a switch that is off, checked is
        // true here and the switch returns to off. setChecked() does not emit clicked, so the
        // handler does not run again.
        m_sound->setChecked(!checked);
        async::fireAndForget(m_container.notifier(imNotificationSettingsProvider).setSoundEnabled(checked), "im_workspace");
    });
    connect(m_mute, &QAbstractButton::clicked, this, [this](bool checked) {
        m_mute->setChecked(!checked);
        async::fireAndForget(m_container.notifier(imNotificationSettingsProvider).setMuteCurrentConversation(checked),
                             "im_workspace");
    });

    // The notice is captured by value because the returned handler runs long after this call has
    // ended.
    const auto demo = [this](const QString &notice) { return [this, notice] { kit::showNotice(this, notice); }; };
    auto *qr = new kit::Tile({.icon = design::Icon::qrCode,
                           .title = u"我的二维码"_s,
                           .subtitle = u"供他人扫一扫加好友"_s,
                           .chevron = true,
                           .onTap = [this] { kit::pushLocation(this, u"/im/my-qr"_s); }});
    qr->setObjectName(u"mine:myQr"_s);
    auto *sync = new kit::Tile({.icon = design::Icon::sync, .title = u"同步会话"_s, .onTap = demo(u"已同步（演示）"_s)});
    sync->setObjectName(u"mine:sync"_s);
    // The subtitle is a starting text; show() replaces it before the constructor ends.
    m_soundRow = new kit::Tile({.icon = design::Icon::volumeUp, .title = u"消息声音提醒"_s, .subtitle = u"已开启"_s,
                             .trailing = m_sound});
    m_soundRow->setObjectName(u"mine:sound"_s);
    m_muteRow = new kit::Tile({.icon = design::Icon::notificationsOff,
                            .title = u"当前会话免打扰"_s,
                            .subtitle = u"打开后，正在聊天的会话不发声"_s,
                            .trailing = m_mute});
    m_muteRow->setObjectName(u"mine:muteCurrent"_s);
    auto *unread = new kit::Tile({.icon = design::Icon::markEmailUnread, .title = u"清除未读"_s,
                               .onTap = demo(u"未读已清除（演示）"_s)});
    unread->setObjectName(u"mine:clearUnread"_s);
    auto *devices = new kit::Tile({.icon = design::Icon::phonelinkErase, .title = u"退出其它设备"_s,
                                .onTap = demo(u"已发送退出指令（演示）"_s)});
    devices->setObjectName(u"mine:signOutOthers"_s);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 24);
    column->addWidget(imWhiteCard({qr, sync, m_soundRow, m_muteRow, unread, devices}, true));
    column->addStretch(1);
    QScrollArea *scroll = kit::scrollBody(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The listener below defers its work, so the rows are filled here first. m_settings is still
    // empty at this point, so the value comes from the provider or the defaults.
    show(shownSettings());
    m_scope.listen(
        imNotificationSettingsProvider,
        [this](const state::AsyncValue<ImNotificationSettings> &value) {
            // The settings are copied into the deferred step because the value is passed by
            // reference for the length of the callback.
            kit::defer(this, [this, settings = value.value()] {
                m_settings = settings;
                show(shownSettings());
            });
        },
        {.fireImmediately = true});
}

ImNotificationSettings ImWorkspaceMineTab::shownSettings() const
{
    if (m_settings)
        return *m_settings;
    return imNotificationSettingsOrDefaults(m_container.read(imNotificationSettingsProvider));
}

void ImWorkspaceMineTab::show(const ImNotificationSettings &settings)
{
    m_sound->setChecked(settings.soundEnabled);
    m_soundRow->setSubtitle(settings.soundEnabled ? u"已开启"_s : u"已关闭"_s);
    m_mute->setChecked(settings.muteCurrentConversation);
    // With sound off there is nothing to mute, so the switch and its row are disabled together.
    // The switch still shows the stored mute value, which is in force again once sound returns.
    m_mute->setEnabled(settings.soundEnabled);
    m_muteRow->setEnabled(settings.soundEnabled);
}

} // namespace velmora::im
