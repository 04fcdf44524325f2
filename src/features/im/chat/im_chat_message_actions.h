#pragma once

// The action sheet of a message row on the conversation screen (a long press, the right mouse button
// or the menu key): the actions the row offers in their order, then what the chosen one does through
// the session, with its notice while the screen is still shown. Forwarding asks for the target
// conversation in a second sheet.

#include "features/im/chat/im_chat_entry.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace velmora::im {

class ImChatSession;

// Completes once the chosen action (if any) has ended. Nothing opens when the row offers no action.
QCoro::Task<> imRunChatMessageActions(QWidget *view, ImChatSession *session, ImChatEntry row);

} // namespace velmora::im
