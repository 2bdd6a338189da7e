#pragma once

// A test suite's one headless ImGui context: made before its first test, current in each test and
// destroyed after its last, so that the fonts are built once a suite.

#include <gtest/gtest.h>

#include "ui/headless.h"

namespace korvane::test_support {

template <int Width = 1280, int Height = 720>
class HeadlessImGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { headless_ = new ui::HeadlessContext({Width, Height}); }
    static void TearDownTestSuite() {
        delete headless_;
        headless_ = nullptr;
    }
    void SetUp() override { ImGui::SetCurrentContext(headless_->context()); }
    static inline ui::HeadlessContext* headless_ = nullptr;
};

}  // namespace korvane::test_support
