#pragma once

// What a tap on a message's body does in the conversation screen: a picture opens full screen, a video
// in the video dialog, a file its actions sheet; a location opens the web map (or says why it cannot),
// a contact card opens its friend page or the add-friend page (or says why not). Voice messages are
// played by the page's ImVoicePlayback.
// Each notice shows only while `page` is still shown.

#include "features/im/widgets/im_chat_row.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace velmora::im {

QCoro::Task<> imOpenTappedRow(QWidget *page, state::ProviderContainer &container, ImChatRow row,
                              qint64 myUserId);

} // namespace velmora::im
