#pragma once

#include "core/navigation/page.h"
#include "features/meeting/data/meeting_room.h"
#include "features/meeting/lobby/meeting_history_filter.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace velmora::design {
class AppTopBar;
class StyledLabel;
}

namespace velmora::meeting {

// "/meeting/history": the signed-in user's meetings, loaded once per visit, narrowed to those they host
// or the others and searched by topic or meeting number; a meeting opens its pre-join. A failed load says
// so, with a way to load again.
class MeetingHistoryPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit MeetingHistoryPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // Texts, filters and cards in the new language; the search text, the filter and the loaded
    // meetings stay.
    void retranslate() override;

    std::optional<MeetingHistoryKind> kind() const { return m_kind; }

private:
    QCoro::Task<> _load();
    void setKind(std::optional<MeetingHistoryKind> kind);
    void rebuild();
    void rebuildFilters();
    QWidget *makeFailedView();
    qint64 myUserId() const;

    state::ProviderContainer &m_container;
    QList<MeetingRoom> m_rooms;
    bool m_loading = true;
    bool m_failed = false;
    std::optional<MeetingHistoryKind> m_kind;

    design::AppTopBar *m_topBar = nullptr;
    design::StyledLabel *m_emptyText = nullptr;
    QWidget *m_failedView = nullptr;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_filters = nullptr;
    QStackedLayout *m_states = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace velmora::meeting
