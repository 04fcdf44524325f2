#pragma once

// The emoji sheet of the composer: the fixed set of emoji, 8 to a row, one tap closes the sheet with
// the emoji. It draws with a colour emoji font when the system has one (fonts-noto-color-emoji) and
// with whatever font has the characters otherwise.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::im {

// The 184 emoji in the order the sheet shows them; some are several code points.
const QList<QString> &imEmojiSet();

// Completes with the chosen emoji, or none when the sheet was dismissed (or there is no modal layer).
QCoro::Task<std::optional<QString>> showImEmojiPickerSheet(QWidget *context);

} // namespace velmora::im
