// The owner service's largest answer, nested as deep as it can go or wide with small values, is
// refused without building its whole tree. Every C++ allocation of this test program is counted; while a bound is
// armed, one that would take the live total past it fails as the system would when memory runs out.

#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "remote/manager.h"
#include "remote/net/owner_fake.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
std::atomic<std::size_t> bound_bytes{0};  // 0: not armed

void* counted_alloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const std::size_t now = live_bytes += malloc_usable_size(p);
    const std::size_t bound = bound_bytes.load();
    if (bound != 0 && now > bound) {
        live_bytes -= malloc_usable_size(p);
        std::free(p);
        throw std::bad_alloc();
    }
    for (std::size_t peak = peak_bytes.load(); now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void counted_free(void* p) noexcept {
    if (!p) return;
    live_bytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

namespace korvane::remote {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

TEST(DeepAnswer, ASixtyFourMebibyteNestedAnswerIsRefusedWithinThreeHundredMegabytes) {
    testing::OwnerFake fake;
    // Half opening brackets, half closing ones: the body limit exactly, nested 32 Mi levels deep.
    const std::size_t half = 32 * kMiB;
    auto body = std::make_shared<const std::string>(std::string(half, '[') + std::string(half, ']'));
    fake.stream("/api/v2/device/sync", body);

    config::AppConfig config;
    config.remote_management.service_url = fake.base_url();
    config.remote_management.board_token = "secret-token";
    config.remote_management.protocol_version = 2;
    OwnerRequest request = sync_request(config, {});
    // Sixty-four mebibytes through TLS on a loaded machine: the bound only keeps a hang from lasting.
    request.timeout = std::chrono::minutes(5);
    fake.http.total_timeout = request.timeout;

    constexpr std::size_t kBound = 300'000'000;
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    bound_bytes = before + kBound;
    std::optional<PollOutcome> outcome;
    try {
        outcome = run_v2_sync(request, fake.http);
    } catch (const std::bad_alloc&) {
    }
    bound_bytes = 0;
    const std::size_t peak = peak_bytes.load() - before;

    ASSERT_TRUE(outcome) << "the reading went past " << kBound << " bytes";
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message,
              "invalid remote sync response: Failed to read JSON: nesting deeper than 64 levels at line 1, column 65");
    EXPECT_LT(peak, kBound);
    RecordProperty("peak_bytes", std::to_string(peak));
}

// Small values cost many times their text once read: a wide answer of the largest size is
// refused when its tree reaches the reader's budget.
TEST(DeepAnswer, ASixtyFourMebibyteWideAnswerIsRefusedWithinThreeHundredMegabytes) {
    struct Case {
        const char* name;
        std::string element;
    };
    const Case cases[] = {{"numbers", "0"}, {"empty texts", "\"\""}, {"empty objects", "{}"}, {"empty arrays", "[]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::OwnerFake fake;
        auto text = std::make_shared<std::string>(R"({"commands":[],"extra":[)");
        text->reserve(64 * kMiB);
        while (text->size() + c.element.size() + 3 < 64 * kMiB) (*text += c.element) += ',';
        *text += c.element + "]}";
        fake.stream("/api/v2/device/sync", text);

        config::AppConfig config = testing::paired_board({}, fake.base_url());
        OwnerRequest request = sync_request(config, {});
        request.timeout = std::chrono::minutes(5);
        fake.http.total_timeout = request.timeout;

        constexpr std::size_t kBound = 300'000'000;
        const std::size_t before = live_bytes.load();
        peak_bytes = before;
        bound_bytes = before + kBound;
        std::optional<PollOutcome> outcome;
        try {
            outcome = run_v2_sync(request, fake.http);
        } catch (const std::bad_alloc&) {
        }
        bound_bytes = 0;
        const std::size_t peak = peak_bytes.load() - before;

        ASSERT_TRUE(outcome) << "the reading went past " << kBound << " bytes";
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().message,
                  "invalid remote sync response: Failed to read JSON: the document takes more than 128 MiB of memory "
                  "once read");
        EXPECT_LT(peak, kBound);
        RecordProperty(std::string("peak_bytes_") + c.name, std::to_string(peak));
    }
}

}  // namespace
}  // namespace korvane::remote
