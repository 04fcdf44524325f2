// The test programs' addition to cmake/prelude.h: the test frameworks every test source includes.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
