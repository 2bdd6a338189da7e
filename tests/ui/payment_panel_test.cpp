/*
 * Checks the payment panel's decisions without drawing it: which method is on show at a given
 * time, how tall its band is and what it says, and where the picture goes. The rotation depends
 * only on the configuration, the textures present and the time passed in, so no clock is involved.
 */
#include <gtest/gtest.h>

#include "ui/panels/payment.h"

namespace korvane::ui {
namespace {

using config::PaymentMethod;

// The id only has to be non-null, as nothing here draws it. BoardTextures holds pointers to this
// object, so it must outlive them.
const BoardTexture kQr{reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)), {33, 33}};

TEST(PaymentPanel, MethodsWithPicturesTakeTurns) {
    config::PaymentsConfig payments;
    payments.zelle.enabled = true;
    payments.venmo.enabled = true;
    payments.cash_app.enabled = false;
    BoardTextures textures;
    textures.payment_zelle = &kQr;
    textures.payment_venmo = &kQr;
    struct Case {
        double t;
        PaymentMethod shown;
    };
    // Turns last 10 s by default and wrap round: at 20 s the third turn is the first method's
    // again. A time before zero shows the first method rather than counting backwards to the
    // second.
    for (const Case c :
         {Case{0, PaymentMethod::zelle}, Case{9.99, PaymentMethod::zelle}, Case{10, PaymentMethod::venmo},
          Case{19.9, PaymentMethod::venmo}, Case{20, PaymentMethod::zelle}, Case{-5, PaymentMethod::zelle}})
        EXPECT_EQ(payment_method_shown(payments, textures, c.t), c.shown) << c.t;

    // An enabled account without a picture is no candidate; a disabled one with a picture neither.
    BoardTextures cash_only;
    cash_only.payment_cash_app = &kQr;
    cash_only.payment_paypal = &kQr;
    payments.cash_app.enabled = true;
    payments.paypal.enabled = false;
    // With one candidate left, each turn falls to it, although two other methods are still
    // enabled.
    for (double t : {0.0, 10.0, 25.0})
        EXPECT_EQ(payment_method_shown(payments, cash_only, t), PaymentMethod::cash_app) << t;
    // No pictures means no candidates, and the answer is empty instead of a turn among none.
    EXPECT_EQ(payment_method_shown(payments, BoardTextures{}, 3), std::nullopt);

    payments.rotation_seconds = 0;  // counts as 1
    // With turns of 1 s, 1.5 s falls in the second one; the default length would still show the
    // first method.
    EXPECT_EQ(payment_method_shown(payments, textures, 1.5), PaymentMethod::venmo);
}

TEST(PaymentPanel, BandHeightAndTextAndPictureFit) {
    EXPECT_FLOAT_EQ(payment_band_height(1.0f, 1000), 36);
    // Half of 36 would be 18, but the band does not shrink below 32 here.
    EXPECT_FLOAT_EQ(payment_band_height(0.5f, 1000), 32);
    // The upper bound is 0.24 of the body: 24 for a height of 100, below the usual minimum of 32.
    EXPECT_FLOAT_EQ(payment_band_height(1.0f, 100), 24) << "the upper bound wins on a short body";
    EXPECT_FLOAT_EQ(payment_band_height(1.45f, 150), 36) << "0.24 x 150";

    config::PaymentsConfig payments;
    payments.cash_app.account_label = "  $Shul770 ";
    // A label of blanks counts as none once trimmed, so the separator is dropped as well.
    payments.venmo.account_label = "   ";
    EXPECT_EQ(payment_band_text(PaymentMethod::cash_app, payments), "CASH APP  •  $Shul770");
    EXPECT_EQ(payment_band_text(PaymentMethod::venmo, payments), "VENMO");
    EXPECT_EQ(payment_band_text(PaymentMethod::custom, payments), "DONATE");

    // A 300 x 200 body at scale 1: band from 164, QR area 286 x 151 from (7, 7).
    const Rect qr_area{{7, 7}, {293, 164 - 6}};
    // A square is limited by the height of 151 and centred across: 7 + (286 - 151) / 2 = 74.5.
    EXPECT_EQ(fit_picture(qr_area, {33, 33}), (Rect{{74.5f, 7}, {225.5f, 158}}));
    EXPECT_NEAR(fit_picture(qr_area, {300, 100}).height(), 95.33f, 0.01f) << "aspect 3 takes the full width";
    const Rect wide{{0, 0}, {400, 100}};
    EXPECT_EQ(fit_picture(wide, {33, 33}), (Rect{{150, 0}, {250, 100}})) << "as tall as the area, centred";
    // Limited by the width: 400 / 1000 = 0.4 high, still centred at 50.
    const Rect flat = fit_picture(wide, {1000, 1});
    EXPECT_FLOAT_EQ(flat.width(), 400);
    EXPECT_NEAR(flat.height(), 0.4f, 1e-4);
    EXPECT_FLOAT_EQ(flat.center().y, 50);
    // A height of 0 gives no aspect to divide by; the picture is fitted as a square, 100 x 100.
    EXPECT_FLOAT_EQ(fit_picture(wide, {1, 0}).width(), 100) << "a picture of no height";
}

}  // namespace
}  // namespace korvane::ui
