// A case with a private X server of its own, skipped where none can be started, and a probe
// process of the case's that is ended, should it still run, when the case is over.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <string>

#include "private_x_server.h"

class XServerTest : public ::testing::Test {
  protected:
    // A fixture that adds its own set-up returns from it when this one skipped the case.
    void SetUp() override {
        std::string why;
        if (!x.Start(&why))
            GTEST_SKIP() << why;
    }
    void TearDown() override {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5000);
        }
    }

    PrivateXServer x;
    QProcess probe;
};
