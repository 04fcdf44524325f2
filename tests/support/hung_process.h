#pragma once

// A process made to hang: stopped with SIGSTOP, so that its sockets stay open and nothing on them is
// answered, and continued with SIGCONT by resume() or, at the latest, when this goes, so that a test that
// fails meanwhile never leaves the test service stopped for the next one.

#include <QtGlobal>

#include <stdexcept>

#include <signal.h>
#include <sys/types.h>

namespace velmora::testing {

class HungProcess
{
public:
    explicit HungProcess(qint64 processId)
        : m_processId(pid_t(processId))
    {
        if (m_processId <= 0 || ::kill(m_processId, SIGSTOP) != 0)
            throw std::runtime_error("the process could not be stopped");
    }
    ~HungProcess() { resume(); }
    HungProcess(const HungProcess &) = delete;
    HungProcess &operator=(const HungProcess &) = delete;

    void resume()
    {
        if (m_stopped && ::kill(m_processId, SIGCONT) == 0)
            m_stopped = false;
    }

private:
    pid_t m_processId;
    bool m_stopped = true;
};

} // namespace velmora::testing
