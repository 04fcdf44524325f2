/*
 * Lets the user choose which group members a message mentions, or everyone at once. The sheet
 * opens with a spinner while the members load, then shows either the error or the list. The choice
 * lives in m_everyoneOn and m_selected: the controls change these and call sync, which writes them
 * back to the widgets. The insert button turns them into an ImMentionPickerResult and finishes the
 * sheet with it, and the waiting coroutine unpacks it.
 */
#include "features/im/chat/im_mention_picker_sheet.h"

#include "features/im/chat/mention_picker_rules.h"

#include "features/auth/application/auth_profile.h"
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

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <any>

namespace velmora::im {

namespace {

// The sheet's content: loading, then the error or the check list.
class MentionPickerBody : public QWidget
{
public:
    // The container is read only during construction and no reference to it is kept; the loading
    // gets its own copy of the repository.
    MentionPickerBody(state::ProviderContainer &container, qint64 conversationId, int listHeight)
        : m_listHeight(listHeight)
    {
        setObjectName(QStringLiteral("imMentionPicker"));
        const design::AppTheme &theme = design::currentTheme();
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(16, 0, 16, 12);
        m_column->setSpacing(8);
        m_column->addWidget(new design::StyledLabel(QStringLiteral("选择提醒的人"), theme.text.titleMedium.withWeight(600)));
        auto *hint = new design::StyledLabel(
            QStringLiteral("插入到输入框的 @ 文案会随消息发出；服务端可据「mentioned_user_ids」或「mention_all」做提醒。"),
            theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)));
        m_column->addWidget(hint);
        m_spinner = new design::Spinner;
        m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
        // Two levels of absence: the profile may not have a value yet, and the value may itself be
        // none. In both cases m_me stays none.
        std::optional<qint64> me;
        const auto profile = container.read(auth::authProfileProvider);
        if (profile.hasValue() && profile.value()->has_value())
            me = profile.value()->value().id;
        // Must be set before load starts: a QCoro task runs at once up to its first suspension,
        // and load reads m_me for the list.
        m_me = me;
        async::fireAndForget(load(container.read(imRepositoryProvider), conversationId), "im_chat");
    }

private:
    QCoro::Task<> load(ImRepository repository, qint64 conversationId)
    {
        // Taken before the wait, while the widget surely exists. The sheet can be dismissed during
        // loading; the guard lives in the coroutine's frame and can still be tested then, whereas
        // the members cannot be touched.
        const auto self = navigation::ownerGuard(this);
        auto loading = imLoadPickerMembers(std::move(repository), conversationId, u"im_chat", u"mention_members_failed");
        ImPickerMembers loaded = co_await loading;
        if (!self)
            co_return;
        m_spinner->hide();
        if (!loaded.error.isEmpty()) {
            const design::AppTheme &theme = design::currentTheme();
            auto *label = new design::StyledLabel(loaded.error, theme.text.bodyMedium.withColor(theme.colors.error));
            label->setObjectName(QStringLiteral("imMentionError"));
            m_column->addWidget(label);
            co_return;
        }
        // The list is fixed from here on: buildList makes one box per entry, and sync matches the
        // two by index.
        m_members = imMentionPickerMembers(loaded.members, m_me);
        buildList();
    }

    // Runs once, after a successful load. Its closing sync sets the first state: nothing ticked,
    // the count at 0 and the insert button disabled.
    void buildList()
    {
        const design::AppTheme &theme = design::currentTheme();
        const design::TextStyle small = theme.text.bodySmall.withColor(QColor(design::tokens::kCaption));

        m_everyone = new design::AppCheckBox(QStringLiteral("@全体成员"));
        m_everyone->setObjectName(QStringLiteral("imMentionAll"));
        m_everyone->setCheckable(true);
        // Everyone and single members exclude each other. Ticking this drops the single ticks, so
        // unticking it later starts again from none.
        connect(m_everyone, &QAbstractButton::toggled, this, [this](bool on) {
            m_everyoneOn = on;
            if (on)
                m_selected.clear();
            sync();
        });
        m_column->addWidget(m_everyone);
        m_column->addWidget(new design::StyledLabel(QStringLiteral("将发送 mention_all"), small));

        auto *tools = new QHBoxLayout;
        m_selectAll = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("全选成员"));
        m_selectAll->setObjectName(QStringLiteral("imMentionSelectAll"));
        // Not the same as mention-all: each loaded member goes into m_selected, and the result
        // then carries inserts for them while mentionAll is left alone.
        connect(m_selectAll, &QAbstractButton::clicked, this, [this] {
            m_everyoneOn = false;
            for (const ImGroupMember &member : m_members)
                m_selected.insert(member.userId);
            sync();
        });
        auto *clear = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("清除"));
        clear->setObjectName(QStringLiteral("imMentionClear"));
        connect(clear, &QAbstractButton::clicked, this, [this] {
            m_everyoneOn = false;
            m_selected.clear();
            sync();
        });
        m_count = new design::StyledLabel(QString(), small);
        m_count->setObjectName(QStringLiteral("imMentionCount"));
        tools->addWidget(m_selectAll);
        tools->addWidget(clear);
        tools->addStretch(1);
        tools->addWidget(m_count);
        m_column->addLayout(tools);

        auto *list = new kit::MemberCheckList(m_listHeight);
        for (const ImGroupMember &member : m_members) {
            auto *box = list->addMember(member.displayName.trimmed(), member.groupMemberSubtitleLine().trimmed(),
                                        QStringLiteral("imMentionMember:%1").arg(member.userId),
                                        new design::StyledLabel(imMentionSegmentForMember(member).trimmed(), small));
            // Copied for the lambda, which runs long after the loop's `member` reference has
            // ended.
            const qint64 userId = member.userId;
            connect(box, &QAbstractButton::toggled, this, [this, userId](bool on) {
                if (on)
                    m_selected.insert(userId);
                else
                    m_selected.remove(userId);
                sync();
            });
            m_boxes.append(box);
        }
        m_column->addWidget(list);

        m_insert = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("插入到输入框"));
        m_insert->setObjectName(QStringLiteral("imMentionInsert"));
        // Mention-all and inserts are never both filled. The type passed to finish must stay
        // ImMentionPickerResult, as showImGroupMentionPickerSheet casts to exactly that.
        connect(m_insert, &QAbstractButton::clicked, this, [this] {
            ImMentionPickerResult result;
            if (m_everyoneOn)
                result.mentionAll = true;
            else
                result.inserts = imMentionPickerInserts(m_members, m_selected, m_me);
            design::ModalHost::finish(this, result);
        });
        m_column->addWidget(m_insert);
        sync();
    }

    // The boxes, buttons and count as the state has them.
    void sync()
    {
        // setChecked emits toggled, and the handlers call sync again. With five members ticked,
        // turning everyone on would otherwise re-enter this method from each box being unticked.
        // The blockers make it a one-way write from state to widgets.
        const QSignalBlocker blockEveryone(m_everyone);
        m_everyone->setChecked(m_everyoneOn);
        for (qsizetype i = 0; i < m_boxes.size(); ++i) {
            const QSignalBlocker block(m_boxes[i]);
            m_boxes[i]->setChecked(m_selected.contains(m_members.at(i).userId));
            m_boxes[i]->setEnabled(!m_everyoneOn);
        }
        m_selectAll->setEnabled(!m_everyoneOn);
        m_count->setText(m_everyoneOn ? QStringLiteral("全体成员") : QStringLiteral("已选 %1 人").arg(m_selected.size()));
        // With everyone off and no ticks there is nothing to insert, so the button is disabled;
        // one tick or everyone enables it.
        m_insert->setEnabled(m_everyoneOn || !m_selected.isEmpty());
    }

    int m_listHeight;
    std::optional<qint64> m_me;
    QList<ImGroupMember> m_members;
    // User ids, not indexes. Empty while m_everyoneOn is set, since turning that on clears the set
    // and the member boxes are disabled.
    QSet<qint64> m_selected;
    bool m_everyoneOn = false;
    QVBoxLayout *m_column;
    design::Spinner *m_spinner;
    // This and the pointers below stay null until buildList, and for good when loading fails, so
    // sync must not run before then.
    design::AppCheckBox *m_everyone = nullptr;
    design::ThemeButton *m_selectAll = nullptr;
    design::StyledLabel *m_count = nullptr;
    design::ThemeButton *m_insert = nullptr;
    // Same order and length as m_members once the list is built.
    QList<design::AppCheckBox *> m_boxes;
};

} // namespace

QCoro::Task<std::optional<ImMentionPickerResult>> showImGroupMentionPickerSheet(QWidget *context,
                                                                              state::ProviderContainer &container,
                                                                              qint64 conversationId)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    // 38 % of the host's height at opening, rounded down: a host 720 high gives 273. It is not
    // measured again if the window changes size.
    const int listHeight = int(host->height() * 0.38);
    auto *content = new MentionPickerBody(container, conversationId, listHeight);
    design::ModalOptions options;
    options.maxHeightFraction = 0.95; // may grow beyond half the window
    std::any result = co_await host->showSheet(content, options);
    // Null for an empty result or one of another type, which ends as none.
    if (const auto *picked = std::any_cast<ImMentionPickerResult>(&result))
        co_return *picked;
    co_return std::nullopt;
}

} // namespace velmora::im
