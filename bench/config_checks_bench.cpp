#include <benchmark/benchmark.h>

#include "config/config.h"

namespace {

using korvane::config::AppConfig;
using korvane::config::PaymentMethod;

// The settings window validates its working copy every frame: a document that exercises the
// URL, time-zone and payment paths shows that cost.
AppConfig busy_document() {
    AppConfig c;
    c.timezone = "America/New_York";
    c.remote_management.enabled = true;
    c.payments.enabled = true;
    c.payments.gateway_enabled = true;
    c.payments.venmo = {true, "@shul", "https://account.venmo.com/u/shul", "", {}};
    c.payments.paypal = {true, "", "https://paypal.me/shul", "", {}};
    c.payments.cash_app.account_label = "$GoodShul";
    return c;
}

void BM_ValidationErrors(benchmark::State& state) {
    const AppConfig config = busy_document();
    for (auto _ : state) benchmark::DoNotOptimize(config.validation_errors());
}
BENCHMARK(BM_ValidationErrors);

// Called by the panel and the impression reporter every frame.
void BM_ActivePaymentMethod(benchmark::State& state) {
    const AppConfig config = busy_document();
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::config::active_payment_method_with(
            config.payments, [](PaymentMethod m) { return m != PaymentMethod::zelle; }, t));
        t += 0.016;
    }
}
BENCHMARK(BM_ActivePaymentMethod);

}  // namespace
