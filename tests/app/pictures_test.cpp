#include "app/pictures.h"

#include <gtest/gtest.h>

#include "app/image_test_support.h"
#include "platform/base64.h"

namespace korvane::app {
namespace {
using config::PaymentMethod;
using namespace testing;

TEST(LoadedPictures, PaymentPicturesOnlyForEnabledAccountsWhilePaymentsAreOn) {
    config::AppConfig config;
    const std::string uri = "data:image/png;base64," + platform::base64_encode(solid_png(4, 4));
    config.branding.background_image = uri;
    config.branding.logo_image = "   ";
    config.payments.zelle = {true, "", "", "", uri};
    config.payments.venmo = {true, "", "https://venmo.com/u/Shul", "", std::nullopt};
    config.payments.paypal = {false, "", "", "", uri};
    config.payments.cash_app.enabled = false;

    WarnCapture capture;
    auto off = LoadedPictures::load(config, "");
    EXPECT_TRUE(off.background);
    EXPECT_FALSE(off.logo);
    for (auto m : {PaymentMethod::zelle, PaymentMethod::venmo, PaymentMethod::paypal})
        EXPECT_FALSE(off.payment_loaded(m));

    config.payments.enabled = true;
    auto on = LoadedPictures::load(config, "");
    EXPECT_TRUE(on.payment_loaded(PaymentMethod::zelle));
    EXPECT_TRUE(on.payment_loaded(PaymentMethod::venmo));
    EXPECT_FALSE(on.payment_loaded(PaymentMethod::paypal));
    EXPECT_FALSE(on.payment_loaded(PaymentMethod::cash_app));
    EXPECT_FALSE(on.payment_loaded(PaymentMethod::custom));
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace korvane::app
