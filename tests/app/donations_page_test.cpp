/*
 * Exercises the donations settings page as an owner would, by label and field name, and checks
 * both what it shows and what it writes into the working configuration. PageDriver is given a
 * function that draws the page from a ConfigUi; clicks and typing go through the driver, and
 * results are read from ui.working_config. Where a test changes the configuration directly, it
 * asks for a frame before looking at the page again. The live stream, image size and QR length
 * rules are also checked by calling their functions directly.
 */
#include "app/settings/donations_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "app/page_driver.h"
#include "app/settings/config_ui.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using config::PaymentMethod;
using testing::PageDriver;

// Returns a reference into the working copy, so an assignment through it changes what the page
// draws next. It is valid for as long as the ConfigUi lives.
config::PaymentAccountConfig& account(ConfigUi& ui, PaymentMethod method) {
    return config::payment_account(ui.working_config.payments, method);
}

// The page over a working copy in which no method is switched on yet.
struct DonationsFixture {
    // The members are already built when this body runs, with the default methods still on. The
    // frame redraws the page once they are off.
    DonationsFixture() {
        for (const auto& info : config::payment_methods) account(ui, info.method).enabled = false;
        page.frame();
    }
    // Must stay above page: members are built in order and destroyed in reverse, so the ConfigUi
    // outlives the driver that draws it. The lambda holds this, so a copied fixture would still
    // draw the first one's ConfigUi.
    ConfigUi ui;
    PageDriver page{[this] { ui.show_owner_donations(); }, {1280, 3000}};
};

// A working directory of its own for the packaged pictures, restored afterwards.
class InFolder {
public:
    // The current directory is saved before it is changed. Clearing the folder removes what an
    // earlier run left, and a name for each test keeps their files apart. The working directory
    // belongs to the whole process, so tests using this class cannot run side by side in threads.
    explicit InFolder(const std::string& name)
        : saved_(fs::current_path()), root_(fs::path(KORVANE_BINARY_DIR) / "test-tmp" / "donations" / name) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::current_path(root_);
    }
    // Only the working directory is restored; the folder stays on disk until the constructor next
    // clears it.
    ~InFolder() { fs::current_path(saved_); }
    const fs::path& root() const { return root_; }

private:
    fs::path saved_;
    fs::path root_;
};

TEST(DonationsPage, EachEditorEditsItsOwnMethod) {
    struct Case {
        PaymentMethod method;
        std::string checkbox, label, link, status;
    };
    // The links cover a cashtag without its "$", a full link, a host PayPal does not allow, a link
    // without https and one holding "%s", which must be shown as typed and not taken for a format.
    // The refused links are stored too: the page reports them but does not discard what was typed.
    const std::vector<Case> cases = {
        {PaymentMethod::cash_app, "Use Cash App", "$Shul", "Shul_770", "QR will open: https://cash.app/$Shul_770"},
        {PaymentMethod::venmo, "Use Venmo", "@shul", "https://account.venmo.com/u/shul",
         "QR will open: https://account.venmo.com/u/shul"},
        {PaymentMethod::paypal, "Use PayPal", "Shul", "https://paypal.example/shul",
         "payment URL must use paypal.com or paypal.me."},
        {PaymentMethod::zelle, "Use Zelle", "718-555-0100", "http://bank.example/pay",
         "payment URL must begin with https://."},
        {PaymentMethod::custom, "Use Other payment link", "Building fund", "https://give.example/%s",
         "QR will open: https://give.example/%s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkbox);
        // A new fixture for each case, so the method under test is the only one switched on and
        // "account_label" can mean no other field.
        DonationsFixture f;
        const auto before = f.ui.working_config.payments;
        EXPECT_FALSE(f.page.shows("account_label"));
        f.page.click(c.checkbox);
        f.page.type("account_label", c.label);
        f.page.type("payment_url", c.link);
        EXPECT_TRUE(f.page.shows(c.status));

        // The expected value is the earlier state with three fields of one method changed.
        // Comparing the whole structure also catches an editor that writes into another method.
        auto expected = before;
        // A reference is needed here; edits to a copy would never reach expected.
        auto& edited = config::payment_account(expected, c.method);
        edited.enabled = true;
        edited.account_label = c.label;
        edited.payment_url = c.link;
        EXPECT_EQ(f.ui.working_config.payments, expected);
    }
}

TEST(DonationsPage, SwitchingAMethodOffHidesItsFieldsAndKeepsThem) {
    ConfigUi ui;  // Zelle and Cash App are on by default
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    EXPECT_EQ(page.count("account_label"), 2);
    // Taken by value, so it still holds the first state after the clicks and can show that nothing
    // was lost.
    const auto zelle = ui.working_config.payments.zelle;
    page.click("Use Zelle");
    EXPECT_EQ(page.count("account_label"), 1);
    // The checkbox has to remain when the fields go, or the method could not be switched on again.
    EXPECT_TRUE(page.shows("Use Zelle"));
    page.click("Use Zelle");
    EXPECT_EQ(page.count("account_label"), 2);
    EXPECT_EQ(ui.working_config.payments.zelle, zelle);
}

TEST(DonationsPage, ZelleWithoutLinkHintsAndOpensItsPictureSection) {
    ConfigUi ui;
    // A blank link counts as none, so the hint appears although the string is not empty.
    ui.working_config.payments.zelle.payment_url = " ";
    ui.working_config.payments.cash_app.account_label = "Shul";  // no "$": neither link nor cashtag
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    EXPECT_TRUE(page.shows("Zelle: import the official 'My Code' QR image from your banking app."));
    EXPECT_TRUE(page.shows("Import official QR image"));
    EXPECT_TRUE(page.shows("Use a QR image instead of a payment URL"));
    // Only Zelle's section starts open; Cash App shows no status line.
    EXPECT_EQ(page.count("Choose QR image..."), 1);
    // Neither method has a usable link at this point, so the page may not promise that a code will
    // open.
    for (const auto& name : page.names()) EXPECT_FALSE(name.starts_with("QR will open")) << name;

    // The section keeps its first state once a link is typed, and then the owner's choice.
    page.type("payment_url", "https://bank.example/zelle", 1);
    // Index 1 is the second link field on the page. The text landing here shows that the field is
    // Zelle's and not Cash App's.
    EXPECT_EQ(ui.working_config.payments.zelle.payment_url, "https://bank.example/zelle");
    EXPECT_EQ(page.count("Choose QR image..."), 1);
    page.click("Use a QR image instead of a payment URL");
    // Zelle's section was already open, so the second button comes from Cash App's. The next click
    // closes Zelle's and leaves one.
    EXPECT_EQ(page.count("Choose QR image..."), 2);
    page.click("Import official QR image");
    EXPECT_EQ(page.count("Choose QR image..."), 1);
}

TEST(DonationsPage, ImportedPictureStatusSizeAndRemoval) {
    ConfigUi ui;
    ui.working_config.payments.zelle.qr_image_data = "   ";
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    // Blank data is no picture for the status line, but the section still offers to remove it.
    EXPECT_TRUE(page.shows("Zelle: import the official 'My Code' QR image from your banking app."));
    EXPECT_TRUE(page.shows("Imported image ready (0 KiB)"));
    // The picture's file field is hidden for as long as imported data is present, even blank data.
    // It comes back below, once the data is removed.
    EXPECT_FALSE(page.shows("qr_image"));

    // The prefix is 22 characters, so the whole string is 4096 long. Base64 carries three bytes in
    // four characters: 4096 × 3 / 4 = 3072 bytes, shown as 3 KiB.
    ui.working_config.payments.zelle.qr_image_data = "data:image/png;base64," + std::string(4096 - 22, 'A');
    page.frame();
    EXPECT_TRUE(page.shows("Imported QR image will be displayed instead of the payment link."));
    EXPECT_TRUE(page.shows("Imported image ready (3 KiB)"));
    page.click("Remove imported image");
    // Removal leaves no value at all rather than an empty string, since a blank one still counted
    // as an import above.
    EXPECT_EQ(ui.working_config.payments.zelle.qr_image_data, std::nullopt);
    EXPECT_TRUE(page.shows("qr_image"));

    EXPECT_EQ(imported_image_kib(4096), 3u);
    // The largest length that still gives 0: 1365 × 3 / 4 is 1023 bytes, one short of a KiB.
    EXPECT_EQ(imported_image_kib(1365), 0u);
    // Three times this length does not fit in 64 bits. The expected figure is the 64-bit maximum
    // divided by 4 and by 1024, not the true size.
    EXPECT_EQ(imported_image_kib(std::numeric_limits<std::size_t>::max()),
              std::numeric_limits<std::uint64_t>::max() / 4096);
}

TEST(DonationsPage, PackagedPictureReplacesAnImport) {
    // Declared before the page, so the relative assets/payments path is looked up in this folder
    // and the old directory returns only after the page is gone.
    InFolder folder("packaged");
    ConfigUi ui;
    ui.working_config.payments.zelle.qr_image_data = "data:image/png;base64,AAAA";
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    EXPECT_FALSE(page.shows("packaged_qr"));  // no folder, no list

    fs::create_directories("assets/payments");
    // The temporaries create empty files and close them at once; the list goes by name. An
    // upper-case extension is accepted, while the text file must be left out.
    for (const char* name : {"b.PNG", "a.jpg", "notes.txt"}) std::ofstream("assets/payments/" + std::string(name));
    page.frame();
    page.click("packaged_qr");
    page.frame();
    EXPECT_TRUE(page.shows("a.jpg"));
    EXPECT_FALSE(page.shows("notes.txt"));
    page.click("b.PNG");
    EXPECT_EQ(ui.working_config.payments.zelle.qr_image, "assets/payments/b.PNG");
    // Choosing a packaged picture has to clear the import as well as set the path, so that the two
    // do not compete.
    EXPECT_EQ(ui.working_config.payments.zelle.qr_image_data, std::nullopt);
}

TEST(DonationsPage, PackagedPictureWhoseNameIsNotUtf8IsRefused) {
    InFolder folder("packaged-not-utf8");
    ConfigUi ui;
    fs::create_directories("assets/payments");
    // The byte 0xFF never occurs in valid UTF-8, so this name cannot be stored as text unchanged.
    std::ofstream("assets/payments/zelle-\xff.png").close();  // an empty file by that name
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    const std::string before = ui.working_config.payments.zelle.qr_image;
    // The list shows U+FFFD in place of the bad byte, so the entry is chosen by that name. Storing
    // the shown name would point to a file that does not exist, which is why the old path has to
    // stay.
    page.choose("packaged_qr", "zelle-\uFFFD.png");
    EXPECT_EQ(ui.working_config.payments.zelle.qr_image, before);
    EXPECT_TRUE(page.shows("Cannot use assets/payments/zelle-\uFFFD.png: the file name is not valid UTF-8."));
}

TEST(DonationsPage, LiveStreamWarning) {
    using config::PaymentReplacePanel;
    using config::WebEmbedReplacePanel;
    struct Case {
        bool donations, stream;
        PaymentReplacePanel card;
        WebEmbedReplacePanel stream_card;
        bool warns;
    };
    // A warning needs donations and the stream both on and both set to the same card. The false
    // rows break one of these conditions at a time: different cards, donations off, or the stream
    // off.
    const std::vector<Case> cases = {
        {true, true, PaymentReplacePanel::jewish_history, WebEmbedReplacePanel::jewish_history, true},
        {true, true, PaymentReplacePanel::hayom_yom_hebrew, WebEmbedReplacePanel::hayom_yom_hebrew, true},
        {true, true, PaymentReplacePanel::hayom_yom_english, WebEmbedReplacePanel::hayom_yom_english, true},
        {true, true, PaymentReplacePanel::hayom_yom_english, WebEmbedReplacePanel::hayom_yom_hebrew, false},
        {false, true, PaymentReplacePanel::jewish_history, WebEmbedReplacePanel::jewish_history, false},
        {true, false, PaymentReplacePanel::jewish_history, WebEmbedReplacePanel::jewish_history, false},
        {true, true, PaymentReplacePanel::tehillim, WebEmbedReplacePanel::jewish_history, false},
        {true, true, PaymentReplacePanel::daily_study, WebEmbedReplacePanel::jewish_history, false},
        {true, true, PaymentReplacePanel::mispalelim, WebEmbedReplacePanel::jewish_history, false},
    };
    for (const auto& c : cases) {
        config::PaymentsConfig payments;
        config::ExperimentalConfig experimental;
        payments.enabled = c.donations;
        payments.replace = c.card;
        experimental.web_embed_enabled = c.stream;
        experimental.web_embed_replace = c.stream_card;
        EXPECT_EQ(live_stream_shares_card(payments, experimental), c.warns)
            << static_cast<int>(c.card) << " " << static_cast<int>(c.stream_card);
    }

    // No card is set here, so the warning after the click relies on donations and the stream
    // having the same default card. It must appear when donations are switched on and go when
    // their card is moved.
    ConfigUi ui;
    ui.working_config.experimental.web_embed_enabled = true;
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    const std::string warning = "The live stream uses this same card. Donations will take precedence.";
    EXPECT_FALSE(page.shows(warning));
    page.click("Show donations on the board");
    EXPECT_TRUE(ui.working_config.payments.enabled);
    EXPECT_TRUE(page.shows(warning));
    page.choose("replace", "Daily Study");
    EXPECT_EQ(ui.working_config.payments.replace, PaymentReplacePanel::daily_study);
    EXPECT_FALSE(page.shows(warning));
}

TEST(DonationsPage, CampaignFieldsComeAndGoWithTheGateway) {
    ConfigUi ui;
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    EXPECT_FALSE(page.shows("board_id"));
    page.click("Use campaign links and anonymous scan tracking");
    page.type("board_id", "lobby-east");
    // An emptied campaign is kept as an empty string and not replaced by a default.
    page.type("campaign_id", "");
    page.click("Count each payment card appearance");
    // A reference, so the checks after the next click read the current configuration and not an
    // old copy.
    const auto& payments = ui.working_config.payments;
    EXPECT_EQ(payments.board_id, "lobby-east");
    EXPECT_EQ(payments.campaign_id, "");
    EXPECT_FALSE(payments.track_impressions);
    page.click("Use campaign links and anonymous scan tracking");
    EXPECT_FALSE(page.shows("board_id"));
    EXPECT_FALSE(page.shows("Count each payment card appearance"));
    // Switching the gateway off hides the field but keeps what was typed, as with the payment
    // methods.
    EXPECT_EQ(payments.board_id, "lobby-east");
}

TEST(DonationsPage, RotationIsKeptBetweenOneAndThreeHundredSeconds) {
    ConfigUi ui;
    auto& seconds = ui.working_config.payments.rotation_seconds;
    PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    // A stored value out of range is corrected just by drawing the page, without any typing: 0
    // becomes 1 and 500 becomes 300.
    for (const auto& [stored, shown] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {500, 300}}) {
        seconds = stored;
        page.frame();
        EXPECT_EQ(seconds, shown);
    }
    // "-5" must end at the lower bound. Wrapped into an unsigned number it would be huge and end
    // at 300 instead.
    for (const auto& [typed, kept] :
         std::vector<std::pair<std::string, std::uint64_t>>{{"0", 1}, {"500", 300}, {"45", 45}, {"-5", 1}}) {
        page.type("rotation_seconds", typed, 0, true);
        EXPECT_EQ(seconds, kept) << typed;
    }
}

// A link the board cannot draw as a QR code is never shown as one that will open: neither a
// link too long by itself nor one that only the gateway's longer link makes too long.
TEST(DonationsPage, ALinkTooLongForAQrCodeSaysItDoesNotFit) {
    config::PaymentAccountConfig account;
    // Enabled and labelled, so that the link and the gateway alone decide the status in the cases
    // below.
    account.enabled = true;
    account.account_label = "Building fund";
    config::PaymentsConfig direct;
    config::PaymentsConfig gateway;
    gateway.gateway_enabled = true;
    struct Case {
        std::string link;
        const config::PaymentsConfig* payments;
        PaymentStatusKind kind;
    };
    // 21 characters plus 2000 make 2021 bytes. The longer link below has 3021, more than the 2953
    // bytes the largest QR code can hold.
    const std::string fits = "https://give.example/" + std::string(2000, 'a');
    // Directly this is 1021 bytes and fits. Through the gateway the thousand slashes alone become
    // 3000 characters, which is already too many.
    const std::string grows =
        "https://give.example/" + std::string(1000, '/');  // each "/" is "%2F" in the gateway link
    const Case cases[] = {
        {fits, &direct, PaymentStatusKind::payload},
        {"https://give.example/" + std::string(3000, 'a'), &direct, PaymentStatusKind::invalid},
        {grows, &direct, PaymentStatusKind::payload},
        {grows, &gateway, PaymentStatusKind::invalid},
    };
    for (const Case& c : cases) {
        account.payment_url = c.link;
        const PaymentStatusLine line = payment_status_line(PaymentMethod::custom, account, *c.payments);
        EXPECT_EQ(line.kind, c.kind) << c.link.size() << (c.payments == &gateway ? " through the gateway" : "");
        // The kind alone would also match a link refused for another reason, so the text is
        // checked to name the length as the cause.
        if (c.kind == PaymentStatusKind::invalid) {
            EXPECT_TRUE(line.text.starts_with("The link does not fit in a QR code")) << line.text;
        }
    }
}

}  // namespace
}  // namespace korvane::app
