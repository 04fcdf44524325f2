#pragma once

// The action sheets of the IM screens: a column of tiles, each of which closes the sheet with its
// index; the caller acts after the sheet has closed.

#include "screen_kit/tile.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora::kit {

struct SheetEntry
{
    TileArgs tile{}; // its onTap is replaced
    bool enabled = true;
};

// Completes with the index of the chosen entry, or -1 when the sheet was dismissed, closed with the
// cancel button, or there is no modal layer above `context`. With a cancel label a full-width text
// button in the error colour closes the sheet under the entries; with a header a bold line stands
// above them.
QCoro::Task<int> showActionSheet(QWidget *context, QList<SheetEntry> entries,
                                   std::optional<QString> cancelLabel = std::nullopt,
                                   std::optional<QString> header = std::nullopt);

} // namespace velmora::kit
