#pragma once

#include "features/workspace/kit/workspace_page.h"

#include <QCoro/QCoroTask>

namespace velmora::workspace {

class WorkspaceListRow;

// A device trusted with the account (fixed content).
struct TrustedDevice
{
    QString name; // the same in both languages
    TextPair lastActive;
    bool current;
};

const QList<TrustedDevice> &trustedDevices();

// The trusted devices at "/devices". Every device but the current one offers "revoke", which asks for
// confirmation and then only shows a demonstration notice: nothing is sent and the list stays.
class DeviceManagementPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit DeviceManagementPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    QList<WorkspaceListRow *> rows() const { return m_rows; }

private:
    QCoro::Task<> _revoke(QString name);

    QList<WorkspaceListRow *> m_rows;
};

} // namespace velmora::workspace
