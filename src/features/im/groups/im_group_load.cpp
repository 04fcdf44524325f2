/*
 * Moves a group load between under way, failed and done through one flag and one error text; a new
 * start clears the text of an earlier failure.
 */
#include "features/im/groups/im_group_load.h"

using namespace Qt::StringLiterals;

namespace velmora::im {

bool ImGroupLoad::start(qint64 conversationId)
{
    if (conversationId < 1) {
        fail(u"无效的会话"_s);
        return false;
    }
    m_loading = true;
    m_error.clear();
    return true;
}

void ImGroupLoad::finish(bool groupReturned)
{
    m_loading = false;
    if (!groupReturned)
        m_error = u"未返回群资料"_s;
}

void ImGroupLoad::fail(QString error)
{
    m_loading = false;
    m_error = std::move(error);
}

} // namespace velmora::im
