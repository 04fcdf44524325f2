/*
 * Supplies the two halves of a member picker: a coroutine that fetches a group's members and a
 * scrolling list that shows them as check boxes. They do not call each other; the caller awaits
 * the load, looks at its error text, and adds one row per member it wants to offer. The list keeps
 * no record of members or ticks, so the caller must hold on to the boxes that addMember returns.
 */
#include "features/im/screens/im_member_check_list.h"

#include "features/im/data/im_repository.h"

#include "core/log/log.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::im {

QCoro::Task<ImPickerMembers> imLoadPickerMembers(ImRepository repository, qint64 conversationId,
                                                 const char16_t *logArea, const char16_t *failedEvent)
{
    ImPickerMembers loaded;
    try {
        auto loading = repository.getGroupDetail(conversationId);
        const std::optional<ImGroupDetail> detail = co_await loading;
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

ImMemberCheckList::ImMemberCheckList(int height, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFixedHeight(height);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // This stretch stays the last item, so a few rows gather at the top instead of spreading over
    // the height.
    m_rows->addStretch(1);
    setWidget(list);
}

design::AppCheckBox *ImMemberCheckList::addMember(const QString &name, const QString &subtitle,
                                                  const QString &objectName, QWidget *trailing)
{
    auto *box = new design::AppCheckBox(name.isEmpty() ? subtitle : name);
    box->setObjectName(objectName);
    box->setCheckable(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(box);
    // Name "Ann" with subtitle "7" gives two lines. An empty name has already put the subtitle in
    // the box, and equal texts would only repeat, so both give one line.
    if (!name.isEmpty() && !subtitle.isEmpty() && name != subtitle) {
        const design::AppTheme &theme = design::currentTheme();
        auto *second = new design::StyledLabel(subtitle, theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)));
        second->setMaxLines(1);
        texts->addWidget(second);
    }
    auto *row = new QHBoxLayout;
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing);
    // With no members the count is 1 (the stretch) and the row goes to index 0; the next goes to
    // index 1, so rows keep the order of the calls.
    m_rows->insertLayout(m_rows->count() - 1, row); // above the closing stretch
    return box;
}

} // namespace velmora::im
