// The one skip of a test that only root may run: the lab builds network namespaces, and some
// cases give files to another user.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// Skips the test it stands in, saying that `what` needs root, unless it runs as root.
#define NEEDS_ROOT(what) \
    if (geteuid() != 0)  \
    GTEST_SKIP() << what << " needs root"
