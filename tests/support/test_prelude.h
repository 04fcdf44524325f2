// The test programs' addition to cmake/prelude.h: the test frameworks every test source includes.
#pragma once

// Not in the meta-object compilation unit (cmake/unity_build.cmake).
#ifndef VELMORA_WITHOUT_PRELUDE

#include <gtest/gtest.h>

#include <QTest>

#endif
