#include <gtest/gtest.h>

#include <regex>

#include "core/log.h"

namespace korvane {
namespace {

TEST(Log, LineFormAndLevelWords) {
    ::setenv("KORVANE_LOG", "debug", 1);
    testing::internal::CaptureStdout();
    log::init();
    log::get("korvane::test")->warn("disabling weather key={}", 3);
    log::get("korvane::test")->debug("detail");
    log::flush();
    std::string out = testing::internal::GetCapturedStdout();
    std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z WARN korvane::test: disabling weather key=3\n)"
                    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z DEBUG korvane::test: detail\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(Log, FilterPerTarget) {
    ::setenv("KORVANE_LOG", "warn,korvane::loud=info", 1);
    testing::internal::CaptureStdout();
    log::init();
    log::get("korvane::quiet")->info("hidden");
    log::get("korvane::loud")->info("shown");
    log::flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("hidden"), std::string::npos);
    EXPECT_NE(out.find("INFO korvane::loud: shown"), std::string::npos) << out;
}

}  // namespace
}  // namespace korvane
