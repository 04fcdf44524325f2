#pragma once

// The composer's attachment sheet: eight cells in a grid of four columns, each a coloured disc with a
// white icon over its label. A tap closes the sheet; the caller then acts on the chosen cell.

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace velmora::im {

// The cells, in the sheet's order.
enum class ImAttachmentChoice { gallery, camera, videoCall, voiceCall, video, document, location, contactCard };

// Completes with the chosen cell, or none when the sheet was dismissed (or there is no modal layer
// above `context`). The cells' object names are "imAttachCell:" followed by their label.
QCoro::Task<std::optional<ImAttachmentChoice>> showImAttachmentSheet(QWidget *context);

} // namespace velmora::im
