/*
 * Builds the friend picker as a modal sheet and waits for its result. Each row closes the sheet
 * with its index in the list, and the coroutine turns that index back into a friend. The list is
 * taken by value, so it stays the one the rows were built from, even if the friends change while
 * the sheet is open.
 */
#include "features/im/chat/im_contact_card_sheet.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/tile.h"
#include "screen_kit/scroll_body.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace velmora::im {

QString imContactCardAvatarLetter(const ImFriend &friendRecord)
{
    const QString title = friendRecord.displayTitle();
    if (title.isEmpty())
        return QStringLiteral("?");
    // One character as people see it, also when it lies outside the basic plane.
    const qsizetype length = title.at(0).isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.left(length);
}

QCoro::Task<std::optional<ImFriend>> showImContactCardSheet(QWidget *context, QList<ImFriend> friends)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("imContactCardSheet"));
    // A host 501 high gives 310.62, cut to 310; one 800 high would give 496 and is held at 480.
    // Longer lists scroll.
    content->setFixedHeight(std::min(int(host->height() * 0.62), 480));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    auto *title = new design::StyledLabel(QStringLiteral("选择要分享的名片"), theme.text.titleMedium.withWeight(600));
    auto *titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(16, 0, 16, 4);
    titleRow->addWidget(title);
    column->addLayout(titleRow);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < friends.size(); ++i) {
        const ImFriend &candidate = friends.at(i);
        kit::TileArgs args;
        args.letter = imContactCardAvatarLetter(candidate);
        args.title = candidate.displayTitle();
        // Trimmed, so a login id of blanks only becomes an empty subtitle.
        args.subtitle = candidate.loginId.trimmed();
        args.onTap = [content, i] { design::ModalHost::finish(content, i); };
        auto *row = new kit::Tile(std::move(args));
        row->setObjectName(QStringLiteral("imContactCard:%1").arg(candidate.id));
        rows->addWidget(row);
    }
    rows->addStretch(1);
    column->addWidget(kit::scrollBody(list), 1);

    design::ModalOptions options;
    options.maxHeightFraction = 0.95;
    std::any result = co_await host->showSheet(content, options);
    // The cast matches only the exact type that the rows pass, qsizetype. A sheet closed without
    // an index gives a null pointer here and so no friend.
    if (const auto *index = std::any_cast<qsizetype>(&result); index && *index >= 0 && *index < friends.size())
        co_return friends.at(*index);
    co_return std::nullopt;
}

} // namespace velmora::im
