#pragma once

#include "features/workspace/kit/workspace_page.h"

class QLineEdit;
class QPlainTextEdit;

namespace velmora::design {
class PrimaryButton;
}

namespace velmora::workspace {

// The support ticket form at "/support": subject, description and the submit button at the bottom.
// Submitting only shows a placeholder notice; nothing is sent, kept or cleared.
class OnlineSupportPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit OnlineSupportPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    design::PrimaryButton *submitButton() const { return m_submit; }

private:
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_description = nullptr;
    design::PrimaryButton *m_submit = nullptr;
};

} // namespace velmora::workspace
