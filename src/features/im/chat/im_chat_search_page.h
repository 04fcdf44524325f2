#pragma once

#include "core/navigation/page.h"

#include <QList>
#include <QString>

namespace velmora::design {
class SearchInput;
class Spinner;
class StyledLabel;
class ThemeButton;
class VirtualListView;
}

namespace velmora::im {

class ImChatSearchSession;

// "/im/chat/:conversationId/search": the history search of one conversation. The keyword field (the
// focus on open), the twelve type chips, the hint line, and the body: a spinner, the failure text,
// the hits with the keyword highlighted (further pages load near the end), or "未找到相关聊天记录". A
// tap on a hit reopens the conversation at that message in place of this screen. The page only paints
// its ImChatSearchSession and forwards input.
//
// Object names: "imSearchField" (the line edit), "imSearchFilter:<label>", "imSearchHint",
// "imSearchSpinner", "imSearchError", "imSearchEmpty", "imSearchResults".
class ImChatSearchPage : public navigation::Page
{
    Q_OBJECT
public:
    // `title` is not shown; it goes back to the conversation when a hit is opened.
    ImChatSearchPage(state::ProviderContainer &container, QString conversationIdText, QString title,
                     QWidget *parent = nullptr);
    ~ImChatSearchPage() override;

    ImChatSearchSession *session() const { return m_session; }
    design::VirtualListView *results() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Rows;

    void paint();
    void paintChips();
    void openHit(qint64 messageId);
    void loadMoreNearEnd();

    ImChatSearchSession *m_session;
    QString m_title;
    Rows *m_rows;
    design::SearchInput *m_field;
    QList<design::ThemeButton *> m_chips;
    design::StyledLabel *m_hint;
    QWidget *m_body;
    design::Spinner *m_spinner;
    design::StyledLabel *m_error;
    QWidget *m_nothing;
    design::VirtualListView *m_list;
    design::StyledLabel *m_empty;
};

} // namespace velmora::im
