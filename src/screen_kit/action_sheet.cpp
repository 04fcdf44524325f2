/*
 * Builds a column from an optional header, one tile per entry and an optional cancel button, shows
 * it as a sheet and waits. Tiles and button close the sheet through ModalHost::finish with an int,
 * which comes back as the awaited result.
 */
#include "screen_kit/action_sheet.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"

#include <QVBoxLayout>

#include <any>

namespace velmora::kit {

QCoro::Task<int> showActionSheet(QWidget *context, QList<SheetEntry> entries, std::optional<QString> cancelLabel,
                                   std::optional<QString> header)
{
    design::ModalHost *host = design::ModalHost::of(context);
    // Checked before the content is created, so no widget is left without an owner when there is
    // no host.
    if (!host)
        co_return -1;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("imActionSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    // Tests whether a header was given, not its text: an empty string still adds a line.
    if (header) {
        const design::AppTheme &theme = design::currentTheme();
        auto *title = new design::StyledLabel(*header, theme.text.titleMedium.withWeight(600), content);
        title->setObjectName(QStringLiteral("sheetHeader"));
        auto *padding = new QVBoxLayout;
        padding->setContentsMargins(16, 4, 16, 8);
        padding->addWidget(title);
        column->addLayout(padding);
    }
    for (int i = 0; i < entries.size(); ++i) {
        // A copy, because onTap is replaced and the copy is then moved into the tile; title and
        // enabled are therefore read from entries[i]. Disabled entries keep their index: with the
        // second of three disabled, the third still returns 2.
        TileArgs args = entries[i].tile;
        args.onTap = [content, i] { design::ModalHost::finish(content, i); };
        auto *entry = new Tile(std::move(args), content);
        entry->setObjectName(QStringLiteral("sheetEntry:") + entries[i].tile.title);
        entry->setEnabled(entries[i].enabled);
        column->addWidget(entry);
    }
    if (cancelLabel) {
        auto *cancel = new design::ThemeButton(design::ButtonVariant::text, *cancelLabel, content);
        cancel->setObjectName(QStringLiteral("sheetCancel"));
        const QColor error = design::currentTheme().colors.error;
        cancel->setColors(Qt::transparent, error);
        QObject::connect(cancel, &QAbstractButton::clicked, content, [content] { design::ModalHost::finish(content, -1); });
        auto *padding = new QVBoxLayout;
        padding->setContentsMargins(16, 4, 16, 0);
        padding->addWidget(cancel);
        column->addLayout(padding);
    }
    std::any result = co_await host->showSheet(content);
    // any_cast matches the exact type, so finish must be given an int; a result of another type,
    // or an empty one, gives a null pointer and ends as -1.
    if (const int *index = std::any_cast<int>(&result))
        co_return *index;
    co_return -1;
}

} // namespace velmora::kit
