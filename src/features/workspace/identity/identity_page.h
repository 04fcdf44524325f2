#pragma once

#include "features/workspace/kit/workspace_page.h"

class QLineEdit;

namespace velmora::design {
class PrimaryButton;
}

namespace velmora::workspace {

class IdentityKindChip;

// The real-name verification form at "/identity": the explanation, the trust banner, the personal or
// enterprise choice, the legal name and the submit button. Nothing is sent or kept: submitting makes
// the home dashboard the only page. Opens on "personal" every time.
class IdentityPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit IdentityPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // 0: personal, 1: enterprise.
    int accountKind() const { return m_kind; }
    IdentityKindChip *kindChip(int kind) const { return m_chips.value(kind); }
    QLineEdit *nameField() const { return m_name; }
    design::PrimaryButton *submitButton() const { return m_submit; }

private:
    void _setKind(int kind);
    void _submit();

    int m_kind = 0;
    QList<IdentityKindChip *> m_chips;
    QLineEdit *m_name = nullptr;
    design::PrimaryButton *m_submit = nullptr;
};

} // namespace velmora::workspace
