/*
 * Lists fixed trusted devices, marking the current one with a chip and giving the others a revoke
 * button. A click starts the `_revoke` coroutine, which waits for the confirmation dialog and then
 * shows a notice. The coroutine can outlast the page while the dialog is open, so it checks a
 * guard before using the page again.
 */
#include "features/workspace/devices/device_management_page.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/kit/workspace_list_row.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

const QList<TrustedDevice> &trustedDevices()
{
    // `current` alone decides between chip and button, so just one entry should carry it.
    static const QList<TrustedDevice> devices = {
        {u"Windows · Chrome"_s, {u"最近活跃 · 今日 09:12"_s, u"Last active · Today 09:12"_s}, true},
        {u"iPhone 16 Pro"_s, {u"最近活跃 · 昨天"_s, u"Last active · Yesterday"_s}, false},
        {u"Pixel Tablet"_s, {u"最近活跃 · 3 天前"_s, u"Last active · 3 days ago"_s}, false},
    };
    return devices;
}

DeviceManagementPage::DeviceManagementPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"DeviceManagementPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const PageFrame frame = setUpFrame({.title = {u"设备管理"_s, u"Device management"_s}});
    QVBoxLayout *column = frame.column;
    column->addWidget(texts().label({u"受信任设备"_s, u"Trusted devices"_s}, theme.text.titleMedium.withWeight(700)));
    column->addSpacing(12);

    const TextPair thisDevice(u"本机"_s, u"This device"_s);
    const TextPair revoke(u"撤销"_s, u"Revoke"_s);
    for (const TrustedDevice &device : trustedDevices()) {
        // Each pass creates exactly one trailing widget, which is then handed to the row.
        QWidget *trailing = nullptr;
        if (device.current) {
            auto *chip = new Pill(thisDevice.text(), Pill::Look{.text = QColor::fromRgba(design::tokens::kBrandBlue),
                                                                 .background = QColor::fromRgba(design::tokens::kPaleBlue)});
            chip->setObjectName(u"deviceCurrent"_s);
            // The binding holds a guarded pointer, which turns null when the chip is destroyed, so
            // a later language change does nothing instead of touching a dead widget.
            texts().bind([chip = QPointer<Pill>(chip), thisDevice] {
                if (chip)
                    chip->setText(thisDevice.text());
            });
            trailing = chip;
        } else {
            auto *button = new design::ThemeButton(design::ButtonVariant::text, revoke.text());
            button->setObjectName(u"deviceRevoke"_s);
            texts().bind(button, revoke);
            // A slot cannot await, so the coroutine is started and left to run by itself. The name
            // is copied because `device` is the loop's reference, while the click comes later.
            connect(button, &QAbstractButton::clicked, this,
                    [this, name = device.name] { async::fireAndForget(_revoke(name), "devices"); });
            trailing = button;
        }
        auto *row = new WorkspaceListRow(texts(), {.icon = design::Icon::devices,
                                                   .title = TextPair(device.name),
                                                   .subtitle = device.lastActive,
                                                   .trailing = trailing,
                                                   .chevron = false,
                                                   .bordered = true});
        row->setOuterMargins(QMargins(0, 0, 0, 12));
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addStretch(1);
}

// `name` is taken by value so that it lives in the coroutine's frame. A reference could dangle
// once the coroutine suspends at the dialog.
QCoro::Task<> DeviceManagementPage::_revoke(QString name)
{
    // The guard has to be taken before the `co_await`, while the page certainly exists.
    auto self = navigation::ownerGuard(this);
    const bool confirmed = co_await design::AppConfirmDialog::show(
        this, TextPair(u"撤销此设备？"_s, u"Revoke this device?"_s).text(),
        TextPair(u"该设备将需重新登录后才能继续访问。当前为演示环境。"_s, u"This device will need to sign in again. Demo environment only."_s)
            .text());
    // A vanished page and a declined dialog end alike, with no notice.
    if (!self || !confirmed)
        co_return;
    // The text is composed after the dialog closes, for example "Revoke: iPhone 16 Pro".
    design::DemoUiFeedback::recorded(this, TextPair(u"撤销"_s, u"Revoke"_s).text() + u": "_s + name);
}

} // namespace velmora::workspace
