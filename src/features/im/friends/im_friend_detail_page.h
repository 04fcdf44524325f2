#pragma once

#include "core/navigation/page.h"
#include "features/im/data/im_friend.h"

#include <QCoro/QCoroTask>

class QPlainTextEdit;
class QVBoxLayout;

namespace velmora::design {
class BusyButton;
class IconButton;
class StyledLabel;
class ThemeButton;
}

namespace velmora::im {

class ImLetterAvatar;

// The profile body of one friend: names and public number (with a copy button), the private remark
// with its save, and the way to the direct chat. The remark field follows the record until the user
// types in it; from then on it keeps the user's text until a save succeeds.
class ImFriendDetailBody : public QWidget
{
    Q_OBJECT
public:
    ImFriendDetailBody(state::ProviderContainer &container, const ImFriend &friendRecord, QWidget *parent = nullptr);

    // A reloaded record.
    void setFriend(const ImFriend &friendRecord);
    void retranslate();

    QPlainTextEdit *remarkField() const { return m_remark; }
    bool isEdited() const { return m_edited; }
    bool isSaving() const { return m_saving; }

    // "保存备注".
    QCoro::Task<> _saveRemark();
    // The copy button beside the public number.
    void copyPublicNumber();

private:
    void showRecord();
    void onRemarkChanged();
    void updateCounter();
    void setSaving(bool saving);

    state::ProviderContainer &m_container;
    ImFriend m_friend;
    bool m_edited = false;
    bool m_saving = false;
    bool m_applying = false; // the field changes because the record did, not the user

    ImLetterAvatar *m_avatar = nullptr;
    design::StyledLabel *m_title = nullptr;
    design::StyledLabel *m_nickname = nullptr;
    design::StyledLabel *m_login = nullptr;
    QWidget *m_publicRow = nullptr;
    design::StyledLabel *m_publicNumber = nullptr;
    design::IconButton *m_copy = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    design::StyledLabel *m_counter = nullptr;
    design::BusyButton *m_save = nullptr;
};

// "/im/friend/:userId", titled "好友资料": the friend's profile, loaded for a user id above 0 ("无效的用户"
// otherwise, without a request).
class ImFriendDetailPage : public navigation::Page
{
    Q_OBJECT
public:
    ImFriendDetailPage(state::ProviderContainer &container, qint64 userId, QWidget *parent = nullptr);

    void retranslate() override;
    ImFriendDetailBody *body() const { return m_body; }

private:
    void showState(QWidget *state);

    state::ProviderContainer &m_container;
    QVBoxLayout *m_frame = nullptr;
    QWidget *m_state = nullptr;
    ImFriendDetailBody *m_body = nullptr;
};

} // namespace velmora::im
