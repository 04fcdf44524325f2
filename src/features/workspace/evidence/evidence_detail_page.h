#pragma once

#include "features/workspace/kit/workspace_page.h"

namespace velmora::design {
class SelectableText;
}

namespace velmora::workspace {

// One record's attestation certificate at "/evidence/detail/:evidenceId": the success header, the
// record id, and the content hash with the fixed anchoring time. Only the id and the hash follow the id.
class EvidenceDetailPage : public WorkspacePage
{
    Q_OBJECT
public:
    EvidenceDetailPage(state::ProviderContainer &container, const QString &evidenceId, QWidget *parent = nullptr);

    static constexpr const char16_t *kAnchoredAt = u"2026-04-22 09:41 UTC";

    QString evidenceId() const { return m_evidenceId; }
    design::SelectableText *recordIdView() const { return m_recordId; }
    design::SelectableText *hashView() const { return m_hash; }

private:
    QString m_evidenceId;
    design::SelectableText *m_recordId = nullptr;
    design::SelectableText *m_hash = nullptr;
};

} // namespace velmora::workspace
