/*
 * Checks the import of a payment QR picture from the file dialog into the settings' working copy.
 * read_payment_qr_image turns a path into a data URI or an error text. Around it, begin_qr_import
 * sets the method and status and has the dialog opened, and collect_job_answers later takes the
 * answer from qr_import_rx and stores it for the method in qr_import_method. Imports for other
 * methods queue up while one is open. A fake dialog, told beforehand what to answer, stands in for
 * the real one.
 */
#include "app/settings/qr_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/fake_dialog_support.h"
#include "app/image_source.h"
#include "app/image_test_support.h"
#include "app/page_driver.h"
#include "app/settings/config_ui.h"
#include "platform/base64.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using config::PaymentMethod;

// The valid picture of these tests; expected values are the base64 of exactly these bytes, so an
// import must keep the file unchanged.
const std::string png = testing::solid_png(4, 4);

// A folder for the test's files and a fake file dialog.
class QrImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(KORVANE_BINARY_DIR) / "test-tmp" / "qr-import" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Cleared at the start and not in TearDown, so a test's files can still be looked at after
        // it ran. The dialog's folder lies inside root, so it has to be set up after this.
        fs::remove_all(root);
        dialog.emplace(root / "bin");
    }
    void TearDown() override { dialog.reset(); }

    fs::path file(const std::string& name, const std::string& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are
        // written before the path is handed out.
        std::ofstream(root / name, std::ios::binary) << bytes;
        return root / name;
    }
    void dialog_answers(const fs::path& chosen) { dialog->answers(chosen); }
    void dialog_cancels() { dialog->cancels(); }
    // Collects the answer as the window does each frame, until it is in.
    static void wait_for_answer(ConfigUi& ui) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // collect_job_answers returns true while an answer is still due. If the 60 s run out, the
        // receiver is still set and the check below fails.
        while (ui.collect_job_answers() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(ui.qr_import_rx.has_value());
    }

    fs::path root;
    std::optional<testing::FakeDialog> dialog;
};

TEST_F(QrImportTest, FileChecks) {
    // The name looks like a picture, so the refusal has to come from it being a folder.
    fs::create_directories(root / "folder.png");
    struct Case {
        std::string name;
        fs::path path;
        Result<std::string> expected;
    };
    const std::string jpeg = testing::solid_jpeg(8, 8);
    // Contents decide, not the file's ending: text is not recognised, while a GIF is recognised
    // but not accepted. A file of exactly kMaxImageBytes passes the size check and fails on its
    // contents; one byte more is refused for its size.
    const std::vector<Case> cases = {
        {"png", file("code.png", png), "data:image/png;base64," + platform::base64_encode(png)},
        {"jpeg", file("code.jpg", jpeg), "data:image/jpeg;base64," + platform::base64_encode(jpeg)},
        {"text", file("notes.png", "not a picture"), fail("QR image is not a valid PNG or JPEG.")},
        {"gif", file("anim.png", std::string("GIF89a\x01\x00\x01\x00", 10)), fail("QR image must be a PNG or JPEG.")},
        {"at the limit", file("big.png", std::string(kMaxImageBytes, '\0')),
         fail("QR image is not a valid PNG or JPEG.")},
        {"over the limit", file("huge.png", std::string(kMaxImageBytes + 1, '\0')),
         fail("QR image exceeds the 8 MB limit.")},
        {"missing", root / "gone.png",
         fail("Unable to read " + (root / "gone.png").string() + ": No such file or directory (os error 2)")},
        {"folder", root / "folder.png",
         fail("Unable to read " + (root / "folder.png").string() + ": Is a directory (os error 21)")},
    };
    for (const auto& c : cases) EXPECT_EQ(read_payment_qr_image(c.path.string()), c.expected) << c.name;

    // The signature at the start is intact, so the cut is found only because the picture is really
    // decoded before it is accepted.
    auto damaged = read_payment_qr_image(file("cut.png", png.substr(0, png.size() / 2)).string());
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(damaged.error().starts_with("Unable to decode QR image: ")) << damaged.error();

    // A device is refused unread, so an endless one costs nothing.
    EXPECT_EQ(read_payment_qr_image("/dev/zero"), fail("Unable to read /dev/zero: not a regular file"));
}

TEST_F(QrImportTest, ChosenPictureIsStoredForItsMethod) {
    ConfigUi ui;
    const auto before = ui.working_config;
    dialog_answers(file("venmo.png", png));
    ui.begin_qr_import(PaymentMethod::venmo, "Venmo");
    EXPECT_EQ(ui.qr_import_method, PaymentMethod::venmo);
    EXPECT_EQ(ui.qr_import_status, "Waiting for Venmo QR image...");
    wait_for_answer(ui);

    // One field is changed in a copy of the old configuration and the whole is compared, so a
    // change anywhere else fails the test.
    auto expected = before;
    expected.payments.venmo.qr_image_data = "data:image/png;base64," + platform::base64_encode(png);
    EXPECT_EQ(ui.working_config, expected);  // the method stays off; nothing else changes
    EXPECT_EQ(ui.qr_import_status, "QR image imported. Select Save changes to apply it.");
    EXPECT_EQ(ui.qr_import_method, std::nullopt);
    EXPECT_EQ(dialog->arguments(),
              (std::vector<std::string>{"zenity", "--file-selection",
                                        "--file-filter=QR image | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"}));

    // A second import asked for before the first answers starts after it; both are kept.
    ui.working_config = before;
    // A channel made by hand plays the first import, so the test decides when its answer comes.
    auto [first, first_rx] = oneshot_channel<Result<std::string>>();
    ui.qr_import_rx = std::move(first_rx);
    ui.qr_import_method = PaymentMethod::zelle;
    ui.begin_qr_import(PaymentMethod::paypal, "PayPal");
    first.send("data:image/png;base64,AAAA");
    // Returns once both are done: taking the first answer starts the waiting PayPal import, which
    // gets the file the dialog was told to answer with above.
    wait_for_answer(ui);
    EXPECT_EQ(ui.working_config.payments.zelle.qr_image_data, "data:image/png;base64,AAAA");
    EXPECT_TRUE(ui.working_config.payments.paypal.qr_image_data.has_value());
}

TEST_F(QrImportTest, FailuresLeaveTheWorkingCopyAlone) {
    struct Case {
        std::string name;
        std::function<void()> dialog;
        std::string status;
    };
    const fs::path missing = root / "missing.jpg";
    const std::vector<Case> cases = {
        {"cancelled", [&] { dialog_cancels(); }, "QR image selection cancelled."},
        {"not a picture", [&] { dialog_answers(file("list.png", "shul list")); },
         "QR image is not a valid PNG or JPEG."},
        {"missing", [&] { dialog_answers(missing); },
         "Unable to read " + missing.string() + ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        ConfigUi ui;
        // A picture that is already there, so a failed import that cleared or replaced it would be
        // noticed.
        ui.working_config.payments.zelle.qr_image_data = "data:image/png;base64,AAAA";
        const auto before = ui.working_config;
        // Run just before the import, since the cases share one fake dialog and each sets its
        // answer anew.
        c.dialog();
        ui.begin_qr_import(PaymentMethod::zelle, "Zelle");
        wait_for_answer(ui);
        EXPECT_EQ(ui.working_config, before) << c.name;
        EXPECT_EQ(ui.qr_import_status, c.status) << c.name;
        EXPECT_EQ(ui.qr_import_method, std::nullopt) << c.name;
    }
}

// A named pipe is refused at once instead of being waited on, and the next import still works.
TEST_F(QrImportTest, ANamedPipeIsRefusedWithoutWaiting) {
    const fs::path pipe = root / "code.png";
    fs::create_directories(root);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ConfigUi ui;
    dialog_answers(pipe);
    ui.begin_qr_import(PaymentMethod::zelle, "Zelle");
    wait_for_answer(ui);
    EXPECT_EQ(ui.qr_import_status, "Unable to read " + pipe.string() + ": not a regular file");
    // Lets go of a reader that did wait, so that a failure here ends.
    if (const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);

    // The pipe has to go first: writing the picture under the same name would open the pipe and
    // block without a reader. The same ui is used again to show that the refusal left it ready.
    fs::remove(pipe);
    dialog_answers(file("code.png", png));
    ui.begin_qr_import(PaymentMethod::zelle, "Zelle");
    wait_for_answer(ui);
    EXPECT_EQ(ui.qr_import_status, "QR image imported. Select Save changes to apply it.");
    EXPECT_TRUE(ui.working_config.payments.zelle.qr_image_data);
}

TEST_F(QrImportTest, AnswerWithoutAMethodIsDiscarded) {
    ConfigUi ui;
    const auto before = ui.working_config;
    dialog_answers(file("zelle.png", png));
    ui.begin_qr_import(PaymentMethod::zelle, "Zelle");
    ui.qr_import_method.reset();  // as the window's toggle leaves it
    // The answer is still collected and the receiver emptied, but with no method set there is
    // nowhere to store it, and the status keeps its old text.
    wait_for_answer(ui);
    EXPECT_EQ(ui.working_config, before);
    EXPECT_EQ(ui.qr_import_status, "Waiting for Zelle QR image...");

    // A worker that ends without answering.
    auto [sender, receiver] = oneshot_channel<Result<std::string>>();
    ui.qr_import_rx = std::move(receiver);
    ui.qr_import_method = PaymentMethod::paypal;
    { auto gone = std::move(sender); }
    // The sender was moved into the block above and destroyed with it, which closes the channel.
    // One call is enough to notice that, with no waiting.
    EXPECT_FALSE(ui.collect_job_answers());
    EXPECT_EQ(ui.qr_import_status, "QR image import was interrupted.");
    EXPECT_EQ(ui.working_config, before);
}

// A second import asked for while the first dialog is open waits for it, and each picture goes to
// the method it was asked for.
TEST_F(QrImportTest, ASecondImportWaitsForTheFirstDialog) {
    ConfigUi ui;
    const fs::path held = root / "held";
    // Each dialog now reports itself with a started file and stays open until the release file of
    // the same number appears.
    dialog->holds(held);
    dialog_answers(file("code.png", png));
    ui.begin_qr_import(PaymentMethod::cash_app, "Cash App");
    ui.begin_qr_import(PaymentMethod::venmo, "Venmo");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int released = 0;
    auto& payments = ui.working_config.payments;
    while (!(payments.cash_app.qr_image_data && payments.venmo.qr_image_data) &&
           std::chrono::steady_clock::now() < give_up) {
        const int next = released + 1;
        if (fs::exists(held / ("started-" + std::to_string(next)))) {
            std::ofstream(held / ("release-" + std::to_string(next))).close();  // an empty file lets it go
            released = next;
        }
        // Has to run inside the loop: the second dialog is opened after the first answer has been
        // collected here.
        ui.collect_job_answers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(fs::exists(held / "overlap")) << "two dialogs were open at once";
    EXPECT_TRUE(payments.cash_app.qr_image_data);
    EXPECT_TRUE(payments.venmo.qr_image_data);
    EXPECT_EQ(ui.qr_import_status, "QR image imported. Select Save changes to apply it.");
}

// A double click on the button opens one dialog: the second press finds it open already.
TEST_F(QrImportTest, ADoubleClickOpensOneDialog) {
    ConfigUi ui;
    const fs::path held = root / "held";
    // Keeps the first dialog open across both clicks; otherwise it could be gone before the
    // second.
    dialog->holds(held);
    dialog_cancels();
    testing::PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    page.click("Choose QR image...");
    page.click("Choose QR image...");
    EXPECT_EQ(ui.qr_import_method, PaymentMethod::zelle);
    // Unlike the import for another method in the test above, a repeated press for the same method
    // is dropped and not queued. A queued one would hang on release-2, which is not written.
    EXPECT_TRUE(ui.qr_imports_waiting.empty());
    std::ofstream(held / "release-1").close();  // an empty file lets it go
    wait_for_answer(ui);
    EXPECT_EQ(ui.qr_import_status, "QR image selection cancelled.");
}

TEST_F(QrImportTest, DonationsPageStartsTheImportForTheClickedMethod) {
    ConfigUi ui;  // Zelle's picture section is open while it has no link
    testing::PageDriver page{[&] { ui.show_owner_donations(); }, {1280, 3000}};
    dialog_cancels();
    page.click("Choose QR image...");
    EXPECT_EQ(ui.qr_import_method, PaymentMethod::zelle);
    EXPECT_TRUE(page.shows("Waiting for Zelle QR image..."));
    wait_for_answer(ui);
    // Draws the page once more, as the status changed after the last frame.
    page.frame();
    EXPECT_TRUE(page.shows("QR image selection cancelled."));
}

}  // namespace
}  // namespace korvane::app
