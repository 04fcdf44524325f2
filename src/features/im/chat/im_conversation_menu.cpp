/*
 * Shows two modal sheets, the conversation's menu and the choice of how long messages are kept,
 * and waits for what was picked. Both put their tiles in one column inside a scrolling wrapper,
 * and a tapped tile closes the sheet with a typed value that the coroutine casts back; closing
 * without a value gives none. The mute row is the exception: its switch acts through a callback
 * and leaves the menu open. The menu carries out none of the other rows itself but returns the
 * chosen one to the caller.
 */
#include "features/im/chat/im_conversation_menu.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/content/message_ttl.h"

#include "core/state/consumer_scope.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/tile.h"
#include "screen_kit/scroll_body.h"

#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>

namespace velmora::im {

namespace {

// Shared by both sheets as their height limit; content beyond it scrolls.
constexpr qreal kSheetHeightFraction = 0.88;

using Row = ImConversationMenuRow;

// A sheet's column inside a scroll area, for content longer than the sheet may grow; the sheet asks
// for the column's whole height.
class ScrollingSheet : public QWidget
{
public:
    ScrollingSheet(QWidget *column, const QString &name)
        : m_column(column)
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kit::scrollBody(column));
    }

    // Reports the column's size in place of the scroll area's own hint, which does not follow the
    // full length of the content.
    QSize sizeHint() const override { return m_column->sizeHint(); }
    // Lets the host make the sheet shorter than its content, which is when the scrolling is
    // needed.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return true; }
    // Subtitles that wrap make the column taller on a narrow sheet, so the height is worked out
    // for the given width. The column must have its layout by the time this is called; both
    // callers set it before they build the wrapper.
    int heightForWidth(int width) const override
    {
        QLayout *layout = m_column->layout();
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    }

private:
    QWidget *m_column;
};

// The menu's mute switch: on while the muted set holds the conversation (off while it is not
// loaded). A click asks for the change and shows the set's value until the set changes.
class MuteSwitch : public design::AppSwitch
{
public:
    // The listener is the only place that settles the shown state. It fires at once, so the switch
    // is right from the start, and again whenever the muted set changes.
    MuteSwitch(state::ProviderContainer &container, qint64 conversationId, std::function<void(bool)> onMute)
        : m_scope(container)
    {
        setObjectName(QStringLiteral("imMuteSwitch"));
        setCheckable(true);
        m_scope.listen(
            imMessageMutedConversationIdsProvider,
            [this, conversationId](const state::AsyncValue<ImMutedConversationIds> &muted) {
                const ImMutedConversationIds *ids = muted.valueOrNull();
                // Following the set is not a user's action, so toggled() stays silent for it.
                const QSignalBlocker block(this);
                setChecked(ids && ids->contains(conversationId));
            },
            {.fireImmediately = true});
        // Qt has already flipped the switch when clicked() arrives, so `on` is the wanted value
        // and !on the one shown before. For a conversation that is not muted, a click gives on =
        // true, the switch goes back to off, and onMute(true) is called; it turns on once the set
        // contains the conversation. If the change fails, the switch is therefore already right.
        connect(this, &QAbstractButton::clicked, this, [this, onMute = std::move(onMute)](bool on) {
            {
                // Confined to this block, so that signals are on again when the callback runs.
                const QSignalBlocker block(this);
                setChecked(!on);
            }
            if (onMute)
                onMute(on);
        });
    }

private:
    state::ConsumerScope m_scope;
};

// The divider above the cancel button.
class Hairline : public QWidget
{
public:
    explicit Hairline(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(design::tokens::kHairline)); }
};

// Gives only the look of a row; the menu adds the tap action or the switch. The switch has no
// default case, so a compiler can warn when a new row is left out, and the empty tile at the end
// is for values outside the enum.
kit::TileArgs rowTile(Row row, const std::optional<ImConversation> &record)
{
    const QColor error = design::currentTheme().colors.error;
    switch (row) {
    case Row::groupManage:
        return {.icon = design::Icon::groups, .title = QStringLiteral("群管理"), .chevron = true};
    case Row::directOnly:
        return {.icon = design::Icon::person, .title = QStringLiteral("单聊"), .subtitle = QStringLiteral("群管理仅群会话可用")};
    case Row::mute:
        return {.icon = design::Icon::notificationsOff,
                .title = QStringLiteral("消息免打扰"),
                .subtitle = QStringLiteral("普通消息不响铃、不推送；有人@我或@全体成员时仍会提醒"),
                .subtitleLines = 3};
    case Row::messageTtl:
        return {.icon = design::Icon::sync,
                .title = QStringLiteral("消息自动删除"),
                .subtitle = imConversationTtlSubtitle(record),
                .subtitleLines = 2,
                .chevron = true};
    case Row::deleteFriend:
        return {.icon = design::Icon::personRemove, .title = QStringLiteral("删除好友")};
    case Row::blockFriend:
        return {.icon = design::Icon::block, .iconColor = error, .title = QStringLiteral("加入黑名单"), .titleColor = error};
    case Row::search:
        return {.icon = design::Icon::search, .title = QStringLiteral("查找聊天内容"), .chevron = true};
    case Row::pin: {
        // Without a record the conversation counts as unpinned, so the row offers to pin it.
        const bool pinned = record && record->pinned;
        return {.icon = design::Icon::pushPin,
                .iconColor = pinned ? QColor() : QColor(design::tokens::kMuted),
                .title = pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶聊天")};
    }
    case Row::removeFromList:
        return {.icon = design::Icon::trash,
                .iconColor = error,
                .title = QStringLiteral("删除聊天"),
                .titleColor = error,
                .subtitle = QStringLiteral("从「聊天」列表移除；有新消息时会再出现。不会删好友或退群。"),
                .subtitleLines = 3};
    case Row::clearHistory:
        return {.icon = design::Icon::cleaningServices, .iconColor = error, .title = QStringLiteral("清空聊天记录"), .titleColor = error};
    }
    return {};
}

} // namespace

// The record and the callback are taken by value and last as long as the coroutine. The container
// is a reference and must stay alive while the menu is up, because the mute switch listens through
// it.
QCoro::Task<std::optional<ImConversationMenuRow>> showImConversationMenu(QWidget *context,
                                                                          state::ProviderContainer &container,
                                                                          qint64 conversationId,
                                                                          std::optional<ImConversation> record,
                                                                          std::function<void(bool)> onMute)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    QWidget *sheet = new ScrollingSheet(column, QStringLiteral("imConversationMenu"));
    for (const Row row : imConversationMenuRows(conversationId, record)) {
        kit::TileArgs args = rowTile(row, record);
        // The mute row gets no tap action, so only its switch reacts, and the directOnly row gets
        // neither, since it only explains why group management is absent. Every other row closes
        // the menu with its own value.
        if (row == Row::mute)
            args.trailing = new MuteSwitch(container, conversationId, onMute);
        else if (row != Row::directOnly)
            args.onTap = [sheet, row] { design::ModalHost::finish(sheet, row); };
        // Copied before `args` is moved into the tile; the object name below needs it. As the name
        // is built from the title, the pin row's name changes with its state.
        const QString title = args.title;
        auto *tile = new kit::Tile(std::move(args), column);
        tile->setObjectName(QStringLiteral("sheetEntry:") + title);
        tile->setEnabled(row != Row::directOnly);
        layout->addWidget(tile);
    }
    layout->addWidget(new Hairline(column));
    auto *cancel = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("取消"), column);
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    cancel->setColors(Qt::transparent, design::currentTheme().colors.error);
    // Closes without a value, so the cast after the wait finds no row, as with a dismissed sheet.
    QObject::connect(cancel, &QAbstractButton::clicked, sheet, [sheet] { design::ModalHost::finish(sheet); });
    auto *padding = new QVBoxLayout;
    padding->setContentsMargins(16, 4, 16, 0);
    padding->addWidget(cancel);
    layout->addLayout(padding);

    design::ModalOptions options;
    options.maxHeightFraction = kSheetHeightFraction;
    std::any result = co_await host->showSheet(sheet, options);
    // Succeeds only for the exact enum type that the tiles pass to finish().
    if (const Row *row = std::any_cast<Row>(&result))
        co_return *row;
    co_return std::nullopt;
}

// Only reports the choice; applying it is left to the caller. Tapping the preset already in force
// also returns its seconds, so the caller can get the same value back.
QCoro::Task<std::optional<qint64>> showImMessageTtlSheet(QWidget *context, qint64 currentSeconds)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    const design::AppTheme &theme = design::currentTheme();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    QWidget *sheet = new ScrollingSheet(column, QStringLiteral("imMessageTtlSheet"));
    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 4, 16, 8);
    header->setSpacing(6);
    auto *title = new design::StyledLabel(QStringLiteral("消息自动删除"), theme.text.titleMedium.withWeight(700), column);
    title->setObjectName(QStringLiteral("sheetHeader"));
    header->addWidget(title);
    header->addWidget(new design::StyledLabel(
        QStringLiteral("超过保留时间的消息将不在会话中显示（由服务端过滤）。单聊双方策略同步。"),
        theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)), column));
    layout->addLayout(header);
    for (const ImMessageTtlPreset &preset : imMessageTtlPresets()) {
        kit::TileArgs args{.title = preset.label};
        // A copy for the tap action, which runs long after this loop and must not refer to the
        // preset.
        const qint64 seconds = preset.seconds;
        args.onTap = [sheet, seconds] { design::ModalHost::finish(sheet, seconds); };
        // Compared exactly: a current value that matches no preset leaves every row without a
        // check mark.
        if (preset.seconds == currentSeconds) {
            auto *check = new design::IconView(design::Icon::check, QColor(0xFF22C55E));
            check->setObjectName(QStringLiteral("imTtlChecked"));
            args.trailing = check;
        }
        auto *tile = new kit::Tile(std::move(args), column);
        tile->setObjectName(QStringLiteral("sheetEntry:") + preset.label);
        layout->addWidget(tile);
    }
    design::ModalOptions options;
    options.maxHeightFraction = kSheetHeightFraction;
    std::any result = co_await host->showSheet(sheet, options);
    // The type must be the same qint64 that the tiles pass. Testing the pointer, not the number,
    // means that a choice of 0 seconds would still count as a choice and not as a dismissal.
    if (const qint64 *seconds = std::any_cast<qint64>(&result))
        co_return *seconds;
    co_return std::nullopt;
}

} // namespace velmora::im
