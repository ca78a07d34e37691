/*
 * Registers one test that succeeds without calling anything in common.h.
 */
#include <gtest/gtest.h>
#include "common/common.h"
TEST(Io, Placeholder) { SUCCEED(); }
