/*
 * Builds the whole form in the constructor; the submit callback is the only behaviour added here.
 * The field captions and the button each use one TextPair twice: its current text goes to the
 * widget's constructor, and the pair itself goes to texts().bind() to keep the wording tied to the
 * language.
 */
#include "features/workspace/support/online_support_page.h"

#include "design_system/components/app_buttons.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

OnlineSupportPage::OnlineSupportPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"OnlineSupportPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const PageFrame frame = setUpFrame({.title = {u"在线客服"_s, u"Online support"_s}, .scrolling = false});
    QVBoxLayout *column = frame.column;
    column->addWidget(texts().label({u"我们一般会在一个工作日内回复。"_s, u"We typically respond within one business day."_s},
                                    theme.text.bodyMedium.withColor(QColor::fromRgba(design::tokens::kCaption))));
    column->addSpacing(24);

    const TextPair subjectLabel(u"主题"_s, u"Subject"_s);
    auto *subject = new design::LabeledOutlineTextField({.label = subjectLabel.text()});
    subject->setObjectName(u"supportSubject"_s);
    texts().bind(subject->caption(), subjectLabel);
    // Points to the editor inside the labelled field, while the object name set above belongs to
    // the outer widget.
    m_subject = subject->lineEdit();
    column->addWidget(subject);
    column->addSpacing(16);

    const TextPair descriptionLabel(u"请描述您的问题"_s, u"Describe your issue"_s);
    auto *area = new design::TextArea(QString(), 4, 8);
    m_description = area->editor();
    auto *description = new design::LabeledField(descriptionLabel.text(), area);
    description->setObjectName(u"supportDescription"_s);
    texts().bind(description->caption(), descriptionLabel);
    column->addWidget(description);
    // Takes up the spare height, which keeps the button at the bottom of the column.
    column->addStretch(1);

    const TextPair submitLabel(u"提交工单"_s, u"Submit ticket"_s);
    m_submit = new design::PrimaryButton(
        [this] { design::AppSnackBar::show(this, TextPair(u"已提交（静态占位）"_s, u"Submitted (placeholder)."_s).text()); },
        submitLabel.text());
    m_submit->setObjectName(u"supportSubmit"_s);
    texts().bind(m_submit, submitLabel);
    column->addWidget(m_submit);
}

} // namespace velmora::workspace
