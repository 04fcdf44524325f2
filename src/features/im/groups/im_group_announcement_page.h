#pragma once

#include "core/navigation/page.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/groups/im_group_load.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace velmora::design {
class ThemeButton;
}

namespace velmora::im {

// "/im/chat/:conversationId/group-manage/announcement": the group's announcement, which every member
// reads and the owner and the admins rewrite. The page loads the group itself; "编辑" shows for an
// administrator as the loaded group and the signed-in profile say, and the rights are asked of the
// service again when the editor is about to open, so a viewer who lost them meanwhile gets no editor.
// Saving sends the trimmed text (an empty one clears the announcement), reloads the list after the
// current turn and then the page itself.
class ImGroupAnnouncementPage : public navigation::Page
{
    Q_OBJECT
public:
    ImGroupAnnouncementPage(state::ProviderContainer &container, QString conversationId, QWidget *parent = nullptr);

    bool isLoading() const { return m_load.isLoading(); }
    bool isSaving() const { return m_saving; }
    // True from a tap on "编辑" until the editor has closed and what it gave is saved.
    bool isEditing() const { return m_editing; }
    const std::optional<ImGroupDetail> &detail() const { return m_detail; }
    // The load failure's text; empty while there is none.
    const QString &error() const { return m_load.error(); }

    // Loads the group again.
    QCoro::Task<> _reload();
    // For an administrator: the editor with the stored text, then the save and a reload.
    QCoro::Task<> _edit();

private:
    qint64 viewerId() const;
    bool viewerIsAdmin() const;
    void showState();
    void showEditButton();
    QWidget *buildBody() const;

    state::ProviderContainer &m_container;
    QString m_conversationIdText;

    std::optional<ImGroupDetail> m_detail;
    ImGroupLoad m_load;
    bool m_saving = false;
    bool m_editing = false;

    QVBoxLayout *m_body = nullptr;
    QWidget *m_shown = nullptr;
    QWidget *m_veil = nullptr;
    design::ThemeButton *m_edit = nullptr;
};

// The "更新于" label of an announcement written at `epochSeconds`: "yyyy-MM-dd HH:mm" in the local time
// zone (24-hour clock, leading zeros); empty for a time below 1 (never dated).
QString imGroupAnnouncementUpdatedLabel(qint64 epochSeconds);

} // namespace velmora::im
