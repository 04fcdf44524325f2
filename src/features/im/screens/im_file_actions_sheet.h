#pragma once

// The actions of a file message: copy its link, open it in the browser, or save it into the documents
// folder (under the name in its URL when that has an extension, else the message's file name).

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace velmora::im {

// Shows the sheet above `context` and does what was chosen; completes once the sheet has closed and
// the chosen action has been started (a save reports itself while `context` is shown).
QCoro::Task<> showImFileActionsBottomSheet(QWidget *context, QString fileName, state::ProviderContainer &container,
                                           QString url);

} // namespace velmora::im
