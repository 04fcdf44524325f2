/*
 * Builds the invitation sheet directly from Qt layouts and returns the ticked user ids. The
 * constructor lays out the fixed parts and starts load, which fetches the group detail, filters it
 * and either shows a notice or builds the scrolling check list. The selection lives in m_selected
 * alone: handlers edit it and then call sync, which brings the boxes, the count and the next
 * button into line. The modal result carries the list back to the awaiting show function, where an
 * empty result means that nothing was chosen.
 */
#include "features/im/screens/im_group_call_member_picker_sheet.h"

#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>

namespace velmora::im {

namespace {

// The modal host shows this widget and the buttons finish it. Its two layouts separate the fixed
// column from m_body, which stays empty until the load has an outcome.
class GroupCallPickerBody : public QWidget
{
public:
    GroupCallPickerBody(const ImRepository &repository, qint64 conversationId, qint64 me, const QString &title,
                        QSet<qint64> alreadyInvited, int listHeight)
        : m_me(me)
        , m_alreadyInvited(std::move(alreadyInvited))
        , m_listHeight(listHeight)
    {
        setObjectName(QStringLiteral("imGroupCallPicker"));
        const design::AppTheme &theme = design::currentTheme();
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(16, 0, 16, 12);
        m_column->setSpacing(8);
        m_column->addWidget(new design::StyledLabel(title, theme.text.titleMedium.withWeight(600)));
        m_column->addWidget(new design::StyledLabel(
            QStringLiteral("仅被选成员会收到来电；之后仍可在本条聊天记录中点击加入，或由发起人继续邀请。"),
            theme.text.bodySmall.withColor(QColor(design::tokens::kCaption))));
        m_spinner = new design::Spinner;
        m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
        // Added before the buttons, so that a notice or list inserted later appears above them.
        m_body = new QVBoxLayout;
        m_column->addLayout(m_body);

        m_next = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("下一步"));
        m_next->setObjectName(QStringLiteral("imGroupCallPickerNext"));
        // Stays disabled until sync finds a selection; after an error or an empty group sync is
        // not called at all, so only cancelling or dismissing is left.
        m_next->setEnabled(false);
        connect(m_next, &QAbstractButton::clicked, this, [this] {
            if (!m_selected.isEmpty())
                design::ModalHost::finish(this, m_selected);
        });
        m_column->addWidget(m_next);
        auto *cancel = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("imGroupCallPickerCancel"));
        // An empty std::any holds no list, which the show function turns into nullopt.
        connect(cancel, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this, std::any()); });
        m_column->addWidget(cancel);
        // Must stay at the end of the constructor: the task starts running immediately and later
        // uses the spinner, m_body and m_next.
        async::fireAndForget(load(repository, conversationId), "im_calls");
    }

private:
    QCoro::Task<> load(ImRepository repository, qint64 conversationId)
    {
        // Becomes null when the widget is destroyed, which can happen while the request is pending
        // because the coroutine does not keep the widget alive.
        QPointer<GroupCallPickerBody> self(this);
        std::optional<ImGroupDetail> detail;
        QString error;
        try {
            auto loading = repository.getGroupDetail(conversationId);
            detail = co_await loading;
            // A missing detail and a thrown exception get different texts, but both leave error
            // non-empty. Past the error branch below, detail therefore holds a value and can be
            // dereferenced.
            if (!detail)
                error = QStringLiteral("无法加载群成员");
        } catch (const std::exception &failure) {
            log::write(u"im_calls", u"picker_members_failed", {{QStringLiteral("error"), failure.what()}});
            error = QStringLiteral("加载失败，请稍后重试");
        }
        // Comes before the first use of a member after the wait; up to here only locals and
        // parameters are touched.
        if (!self)
            co_return;
        m_spinner->hide();
        const design::AppTheme &theme = design::currentTheme();
        if (!error.isEmpty()) {
            showNotice(error, theme.colors.error);
            co_return;
        }
        m_candidates = imGroupCallPickerCandidates(detail->members, m_me, m_alreadyInvited);
        if (m_candidates.isEmpty()) {
            // The wording depends on whether anyone was invited before: an empty set means that
            // the group has nobody to offer, a filled one that the rest have been invited already.
            showNotice(m_alreadyInvited.isEmpty() ? QStringLiteral("没有可邀请的成员")
                                                  : QStringLiteral("其他成员均已在本通通话中"),
                       QColor(design::tokens::kCaption));
            co_return;
        }
        buildList();
    }

    // Serves both the load error and the empty group; they differ only in text and colour, and
    // each ends the load, so at most one notice is added.
    void showNotice(const QString &text, const QColor &colour)
    {
        auto *label = new design::StyledLabel(text, design::currentTheme().text.bodyMedium.withColor(colour));
        label->setObjectName(QStringLiteral("imGroupCallPickerNotice"));
        m_body->addWidget(label);
    }

    // Called once, when there is at least one candidate. It creates m_count, which sync uses
    // without a null test, so sync may run only after that point.
    void buildList()
    {
        const design::TextStyle small = design::currentTheme().text.bodySmall.withColor(QColor(design::tokens::kCaption));
        auto *tools = new QHBoxLayout;
        auto *selectAll = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("全选"));
        selectAll->setObjectName(QStringLiteral("imGroupCallPickerSelectAll"));
        // Takes the ids in candidate order, replacing whatever order the user had ticked them in.
        connect(selectAll, &QAbstractButton::clicked, this, [this] {
            m_selected.clear();
            for (const ImGroupMember &member : m_candidates)
                m_selected.append(member.userId);
            sync();
        });
        auto *clear = new design::ThemeButton(design::ButtonVariant::text, QStringLiteral("清除"));
        clear->setObjectName(QStringLiteral("imGroupCallPickerClear"));
        connect(clear, &QAbstractButton::clicked, this, [this] {
            m_selected.clear();
            sync();
        });
        m_count = new design::StyledLabel(QString(), small);
        m_count->setObjectName(QStringLiteral("imGroupCallPickerCount"));
        tools->addWidget(selectAll);
        tools->addWidget(clear);
        tools->addStretch(1);
        tools->addWidget(m_count);
        m_body->addLayout(tools);

        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The fixed height makes a long group scroll inside the sheet instead of pushing the
        // buttons out of it.
        scroll->setFixedHeight(m_listHeight);
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        for (const ImGroupMember &member : m_candidates) {
            const QString name = member.displayName.trimmed();
            const QString subtitle = member.groupMemberSubtitleLine().trimmed();
            // A member with a blank name is labelled with the subtitle instead, so the box still
            // has text whenever either of the two does.
            auto *box = new design::AppCheckBox(name.isEmpty() ? subtitle : name);
            box->setObjectName(QStringLiteral("imGroupCallPickerMember:%1").arg(member.userId));
            box->setCheckable(true);
            // A copy for the handler, which outlives the loop and its reference to the member.
            const qint64 userId = member.userId;
            connect(box, &QAbstractButton::toggled, this, [this, userId](bool on) {
                // The contains test keeps each id in the list once. New ids go to the end, so
                // ticking 8, then 3, then 5 returns 8, 3, 5.
                if (on && !m_selected.contains(userId))
                    m_selected.append(userId);
                else if (!on)
                    m_selected.removeAll(userId);
                sync();
            });
            rows->addWidget(box);
            // The second line appears only when it adds something. With a blank name the subtitle
            // is already the box's label, and a subtitle equal to the name would repeat it.
            if (!name.isEmpty() && !subtitle.isEmpty() && name != subtitle) {
                auto *second = new design::StyledLabel(subtitle, small);
                second->setMaxLines(1);
                rows->addWidget(second);
            }
            // One box per candidate and in the same order, so index i means the same member in
            // both lists.
            m_boxes.append(box);
        }
        // Takes up the spare height, so a short list stays at the top of the scroll area.
        rows->addStretch(1);
        scroll->setWidget(list);
        m_body->addWidget(scroll);
        // Gives the new count label its first text, for example "已选 0/5".
        sync();
    }

    void sync()
    {
        for (qsizetype i = 0; i < m_boxes.size(); ++i) {
            // Keeps setChecked from emitting toggled, which would change the selection and
            // re-enter sync during the loop.
            const QSignalBlocker block(m_boxes[i]);
            m_boxes[i]->setChecked(m_selected.contains(m_candidates.at(i).userId));
        }
        m_count->setText(QStringLiteral("已选 %1/%2").arg(m_selected.size()).arg(m_candidates.size()));
        m_next->setEnabled(!m_selected.isEmpty());
    }

    qint64 m_me;
    QSet<qint64> m_alreadyInvited;
    int m_listHeight;
    // Set once by load and not changed afterwards; the boxes are matched to it by position.
    QList<ImGroupMember> m_candidates;
    QList<qint64> m_selected; // in the order ticked
    QVBoxLayout *m_column;
    QVBoxLayout *m_body;
    design::Spinner *m_spinner;
    design::ThemeButton *m_next;
    design::StyledLabel *m_count = nullptr;
    QList<design::AppCheckBox *> m_boxes;
};

} // namespace

// A pure filter that keeps the members' order; when nobody qualifies it returns an empty list,
// which load reports as a notice.
QList<ImGroupMember> imGroupCallPickerCandidates(const QList<ImGroupMember> &members, qint64 myUserId,
                                                 const QSet<qint64> &alreadyInvited)
{
    QList<ImGroupMember> candidates;
    for (const ImGroupMember &member : members) {
        // All four conditions must hold. For my id 5, an inactive member 6 and an invited member 7
        // are dropped along with 5 itself, while an active member 9 stays.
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
    // Without a modal layer no content widget is created, and the caller gets the same answer as
    // for a cancelled sheet.
    if (!host)
        co_return std::nullopt;
    // The list height is 42 percent of the host's, truncated, so 700 gives 294. It is taken once
    // and does not follow later resizes.
    auto *content = new GroupCallPickerBody(container.read(imRepositoryProvider), conversationId, myUserId, title,
                                            std::move(alreadyInvited), int(host->height() * 0.42));
    design::ModalOptions options;
    options.maxHeightFraction = 0.95;
    std::any result = co_await host->showSheet(content, options);
    // The cast yields null for an empty or differently typed result, and an empty list counts as
    // no choice, so a caller that receives a value has at least one id.
    if (const auto *chosen = std::any_cast<QList<qint64>>(&result); chosen && !chosen->isEmpty())
        co_return *chosen;
    co_return std::nullopt;
}

} // namespace velmora::im
