#pragma once

// CPUs kept busy for as long as this lives: threads that spin at the test's own priority, so that what a test
// measures meanwhile runs as it would on a loaded machine (a CI runner with two CPUs and other tests beside).

#include <atomic>
#include <thread>
#include <vector>

namespace velmora::testing {

class BusyCpus
{
public:
    explicit BusyCpus(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
        }
    }
    ~BusyCpus()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    BusyCpus(const BusyCpus &) = delete;
    BusyCpus &operator=(const BusyCpus &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace velmora::testing
