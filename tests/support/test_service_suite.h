#pragma once

#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

namespace velmora::testing {

// A test suite that shares one local test service; every test starts from the service's seeded state.
// What the service leaves behind when it ends with the suite (a sanitizer report, a bad exit) fails
// the suite. Suites that set up more call the base's SetUp first.
class TestServiceSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TestServiceLauncherOptions options;
        options.reportProblem = [](const std::string &problem) { ADD_FAILURE() << problem; };
        service = new TestServiceLauncher(std::move(options));
        service->start();
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }
    void SetUp() override { velmora::testing::waitFor(service->reset()); }

    static inline TestServiceLauncher *service = nullptr;
};

} // namespace velmora::testing
