// The test programs' addition to cmake/prelude.h: every test source includes the test framework.
#pragma once

#include <gtest/gtest.h>
