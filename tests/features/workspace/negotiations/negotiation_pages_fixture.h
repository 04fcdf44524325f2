#pragma once

// The negotiation pages in the application's route table.

#include "../workspace_pages_fixture.h"
#include "features/meeting/lobby/meeting_start_options_sheet.h"
#include "features/workspace/negotiations/negotiation_pages.h"

namespace velmora::workspace {

class NegotiationPagesTest : public WorkspacePagesTest
{
protected:
    NegotiationPagesTest()
        : WorkspacePagesTest([](navigation::PageRegistry &registry) {
            // The meeting start asks through the lobby's sheet, as in the application.
            registerNegotiationPages(registry, &meeting::showMeetingStartOptionsSheet);
        })
    {
    }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        T *found = view->currentPage() ? view->currentPage()->findChild<T *>(name) : nullptr;
        EXPECT_NE(found, nullptr) << "no " << name.toStdString();
        return found;
    }
};

} // namespace velmora::workspace
