/*
 * Fetches a group's details and reduces the outcome to a member list or a text to show, so a
 * caller needs no error handling of its own for a failed request.
 */
#include "features/im/screens/im_picker_members.h"

#include "features/im/data/im_repository.h"

#include "core/log/log.h"

namespace velmora::im {

QCoro::Task<ImPickerMembers> imLoadPickerMembers(ImRepository repository, qint64 conversationId,
                                                 const char16_t *logArea, const char16_t *failedEvent)
{
    ImPickerMembers loaded;
    try {
        auto loading = repository.getGroupDetail(conversationId);
        const std::optional<ImGroupDetail> detail = co_await loading;
        // A group without members leaves both fields empty, so test error, not members, to detect
        // failure.
        if (detail)
            loaded.members = detail->members;
        else
            loaded.error = QStringLiteral("无法加载群成员");
    } catch (const std::exception &failure) {
        log::write(logArea, failedEvent, {{QStringLiteral("error"), failure.what()}});
        loaded.error = QStringLiteral("加载失败，请稍后重试");
    }
    co_return loaded;
}

} // namespace velmora::im
