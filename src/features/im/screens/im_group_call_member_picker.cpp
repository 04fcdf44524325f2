/*
 * Lets the user tick group members and hands their ids back through the modal result. The body
 * starts loading as it is built, then puts an error, an empty text or a check list in place of the
 * spinner. Clicks change only m_selected, and sync then copies that list to the boxes, the count
 * and the next button. The show function waits for the sheet and unpacks the result, so the type
 * passed to finish and the type it casts to must stay the same.
 */
#include "features/im/screens/im_group_call_member_picker.h"

#include "features/im/data/im_repository.h"
#include "features/im/screens/im_picker_members.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/member_check_list.h"
#include "screen_kit/sheet_column.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <any>

namespace velmora::im {

namespace {

// The sheet's content: the heading and note, then by state the spinner, the error, the empty text or the
// check list, then "下一步" and "取消".
class GroupCallPickerBody : public kit::SheetColumn
{
public:
    GroupCallPickerBody(state::ProviderContainer &container, qint64 conversationId, qint64 myUserId,
                        const QString &title, QSet<qint64> alreadyInvited, int listHeight)
        : kit::SheetColumn(QStringLiteral("imCallPicker"), title,
                           {.margins = {16, 0, 16, 12}, .spacing = 8, .title = Title::compact})
        , m_myUserId(myUserId)
        , m_alreadyInvited(std::move(alreadyInvited))
        , m_listHeight(listHeight)
    {
        const design::AppTheme &theme = design::currentTheme();
        column()->addWidget(new design::StyledLabel(
            QStringLiteral("仅被选成员会收到来电；之后仍可在本条聊天记录中点击加入，或由发起人继续邀请。"),
            theme.text.bodySmall.withColor(QColor(design::tokens::kCaption))));
        // A nested layout holds the place between the note and the buttons, so what the load adds
        // later appears there and not below the buttons.
        m_state = new QVBoxLayout;
        column()->addLayout(m_state);
        m_spinner = new design::Spinner;
        m_state->addWidget(m_spinner, 0, Qt::AlignHCenter);

        m_next = addButton(QStringLiteral("imCallPickerNext"), design::ButtonVariant::filled, QStringLiteral("下一步"));
        // The result is stored as a QList<qint64>, the exact type that the show function looks
        // for.
        connect(m_next, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this, m_selected); });
        addClosingButton(QStringLiteral("imCallPickerCancel"), design::ButtonVariant::text, QStringLiteral("取消"), {});
        // No boxes or count label exist yet; this first call serves to disable the next button
        // while loading.
        sync();
        // Started last, because a QCoro task runs at once up to its first suspension, and _load
        // uses the spinner, the state layout and the next button.
        async::fireAndForget(_load(container.read(imRepositoryProvider), conversationId), "im_call_picker");
    }

private:
    // Takes the repository by value, so the coroutine frame keeps its own copy across the wait.
    QCoro::Task<> _load(ImRepository repository, qint64 conversationId)
    {
        const auto self = navigation::ownerGuard(this);
        auto loading = imLoadPickerMembers(std::move(repository), conversationId, u"im_call_picker", u"members_failed");
        ImPickerMembers loaded = co_await loading;
        // The sheet can be closed while the members load; no member may be touched after the wait
        // until this test has passed.
        if (!self)
            co_return;
        // Cleared on failure too. The next button still stays disabled then, since nothing can be
        // selected without a list.
        m_loading = false;
        m_spinner->hide();
        const design::AppTheme &theme = design::currentTheme();
        if (!loaded.error.isEmpty()) {
            auto *label = new design::StyledLabel(loaded.error, theme.text.bodyMedium.withColor(theme.colors.error));
            label->setObjectName(QStringLiteral("imCallPickerError"));
            m_state->addWidget(label);
        } else {
            m_candidates = imGroupCallPickerCandidates(loaded.members, m_myUserId, m_alreadyInvited);
            if (m_candidates.isEmpty()) {
                // An empty list has two explanations: without earlier invitations there is nobody
                // to invite, otherwise the others are taken to be in the call already.
                auto *label = new design::StyledLabel(m_alreadyInvited.isEmpty() ? QStringLiteral("没有可邀请的成员")
                                                                                 : QStringLiteral("其他成员均已在本通通话中"),
                                                      theme.text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
                label->setObjectName(QStringLiteral("imCallPickerEmpty"));
                m_state->addWidget(label);
            } else {
                buildList();
            }
        }
        sync();
    }

    // Runs at most once, after a load that left at least one candidate. It fills m_boxes in the
    // order of m_candidates, which sync relies on.
    void buildList()
    {
        const design::AppTheme &theme = design::currentTheme();
        const design::TextStyle small = theme.text.bodySmall.withColor(QColor(design::tokens::kCaption));
        auto *tools = new QHBoxLayout;
        auto *selectAll = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("全选"));
        selectAll->setObjectName(QStringLiteral("imCallPickerSelectAll"));
        // Rebuilds the selection in list order, so any earlier ticking order is lost.
        connect(selectAll, &QAbstractButton::clicked, this, [this] {
            m_selected.clear();
            for (const ImGroupMember &member : m_candidates)
                m_selected.append(member.userId);
            sync();
        });
        auto *clear = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("清除"));
        clear->setObjectName(QStringLiteral("imCallPickerClear"));
        connect(clear, &QAbstractButton::clicked, this, [this] {
            m_selected.clear();
            sync();
        });
        m_count = new design::StyledLabel(QString(), small);
        m_count->setObjectName(QStringLiteral("imCallPickerCount"));
        tools->addWidget(selectAll);
        tools->addWidget(clear);
        tools->addStretch(1);
        tools->addWidget(m_count);
        m_state->addLayout(tools);

        auto *list = new kit::MemberCheckList(m_listHeight);
        for (const ImGroupMember &member : m_candidates) {
            auto *box = list->addMember(member.displayName.trimmed(), member.groupMemberSubtitleLine(),
                                        QStringLiteral("imCallPickerMember:%1").arg(member.userId));
            // Copied out of the loop variable, because the handler runs long after the loop has
            // ended.
            const qint64 userId = member.userId;
            connect(box, &QAbstractButton::toggled, this, [this, userId](bool on) {
                // Removing first prevents duplicates and puts a newly ticked id last: ticking 7
                // and 9, then unticking and ticking 7 again, gives 9, 7.
                m_selected.removeAll(userId);
                if (on)
                    m_selected.append(userId);
                sync();
            });
            m_boxes.append(box);
        }
        m_state->addWidget(list);
    }

    // The boxes, the count and "下一步" as the selection has them.
    void sync()
    {
        for (qsizetype i = 0; i < m_boxes.size(); ++i) {
            // Without the block, setChecked would emit toggled, whose handler edits m_selected and
            // calls sync again in the middle of this loop.
            const QSignalBlocker block(m_boxes[i]);
            m_boxes[i]->setChecked(m_selected.contains(m_candidates.at(i).userId));
        }
        // The label exists only once a list has been built; the error and empty states have no
        // count. Two ticks among five candidates read "已选 2/5".
        if (m_count)
            m_count->setText(QStringLiteral("已选 %1/%2").arg(m_selected.size()).arg(m_candidates.size()));
        m_next->setEnabled(!m_loading && !m_selected.isEmpty());
    }

    qint64 m_myUserId;
    QSet<qint64> m_alreadyInvited;
    int m_listHeight;
    bool m_loading = true;
    QList<ImGroupMember> m_candidates;
    QList<qint64> m_selected; // in the order of ticking
    QVBoxLayout *m_state;
    design::Spinner *m_spinner;
    design::StyledLabel *m_count = nullptr;
    design::ThemeButton *m_next;
    QList<design::AppCheckBox *> m_boxes;
};

} // namespace

// Keeps the input order and does not remove repeated members. With 5 as my id and 7 already
// invited, active members 0, 5, 7 and 8 leave only 8.
QList<ImGroupMember> imGroupCallPickerCandidates(const QList<ImGroupMember> &members, qint64 myUserId,
                                                 const QSet<qint64> &alreadyInvited)
{
    QList<ImGroupMember> candidates;
    for (const ImGroupMember &member : members) {
        if (member.userId > 0 && member.userId != myUserId && member.membershipActive
            && !alreadyInvited.contains(member.userId))
            candidates.append(member);
    }
    return candidates;
}

QCoro::Task<std::optional<QList<qint64>>> showImGroupCallMemberPickerSheet(QWidget *context,
                                                                         state::ProviderContainer &container,
                                                                         qint64 conversationId, qint64 myUserId,
                                                                         QString title, QSet<qint64> alreadyInvited)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    // The list gets 42 percent of the host's height, cut to whole pixels: 800 gives 336.
    auto *content = new GroupCallPickerBody(container, conversationId, myUserId, title, std::move(alreadyInvited),
                                            int(host->height() * 0.42));
    design::ModalOptions options;
    options.maxHeightFraction = 0.95;
    std::any result = co_await host->showSheet(content, options);
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type, so cancelling and dismissing both end in nullopt.
    if (const auto *chosen = std::any_cast<QList<qint64>>(&result))
        co_return *chosen;
    co_return std::nullopt;
}

} // namespace velmora::im
