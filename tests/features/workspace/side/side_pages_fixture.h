#pragma once

// The workspace's side pages in the application's route table.

#include "../workspace_pages_fixture.h"
#include "features/workspace/side_pages.h"

namespace velmora::workspace {

class SidePagesTest : public WorkspacePagesTest
{
protected:
    SidePagesTest()
        : WorkspacePagesTest(registerSidePages)
    {
    }
};

} // namespace velmora::workspace
