// Tests of the X11 back end: a virtual X server started for each test, and the back end on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/x11/x11_backend.h"
#include "support/xvfb_server.h"

class ZuX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ZuXvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_TRUE(server.start(1280, 1024, 24, {}, &why)) << why;
    }
    void TearDown() override { ZuX11BackendClose(); }

    // The back end connected to the given server (the test's own by default); null, with a failure, when it
    // cannot connect.
    const ZuBackend* connect(const ZuXvfbServer& on) {
        std::string error;
        const ZuBackend* backend = ZuX11Backend(on.display().c_str(), &error);
        EXPECT_NE(backend, nullptr) << error;
        return backend;
    }
    const ZuBackend* connect() { return connect(server); }

    ZuXvfbServer server;
};
