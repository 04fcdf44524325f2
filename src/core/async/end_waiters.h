#pragma once

#include "core/async/one_shot_result.h"

#include <memory>
#include <utility>
#include <vector>

namespace velmora::async {

// The coroutines waiting for one piece of work under way to end (a poll, a frame being handled): each takes
// a result from add() and waits on it, alone or within a limit (waitWithin); finish(), called as the work
// ends, completes them all, and later ones wait for the next piece.
class EndWaiters
{
public:
    std::shared_ptr<OneShotResult<bool>> add()
    {
        auto ended = std::make_shared<OneShotResult<bool>>();
        m_waiting.push_back(ended);
        return ended;
    }
    // An awaiter that resumes (on a later turn) at the next finish().
    OneShotResult<bool>::Awaiter next() { return OneShotResult<bool>::wait(add()); }

    void finish()
    {
        for (const std::shared_ptr<OneShotResult<bool>> &ended : std::exchange(m_waiting, {}))
            ended->complete(true);
    }

private:
    std::vector<std::shared_ptr<OneShotResult<bool>>> m_waiting;
};

} // namespace velmora::async
