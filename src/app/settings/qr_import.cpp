#include "app/settings/qr_import.h"

#include <algorithm>
#include <cerrno>

#include "app/image_source.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "core/file.h"
#include "core/unicode.h"
#include "platform/file_dialog.h"

namespace korvane::app {

namespace {

// Only a regular file is read, and opening never waits: a named pipe or a device is refused
// unread, and nothing beyond the limit is read.
Result<std::string> read_capped(const std::string& path, std::size_t limit) {
    auto bytes = read_file_errno(path, limit);
    if (bytes) return std::move(*bytes);
    if (bytes.error() == EFBIG) return fail("QR image exceeds the 8 MB limit.");
    return fail("Unable to read " + kit::readable(path) + ": " + os_error_text(bytes.error()));
}

}  // namespace

Result<std::string> read_payment_qr_image(const std::string& path) {
    auto bytes = read_capped(path, kMaxImageBytes);
    if (!bytes) return fail(bytes.error());
    return embedded_image_data_uri(*bytes);
}

void start_payment_qr_import(OneshotSender<Result<std::string>> sender, const std::string& path) {
    sender.send(read_payment_qr_image(path));
}

void ConfigUi::begin_qr_import(config::PaymentMethod method, std::string_view name) {
    // One dialog at a time: two would both wait on the owner, and the first answer would be lost.
    // A method already asked for is not asked again (a double click is two presses).
    const auto asked = [&](config::PaymentMethod m) {
        return (qr_import_rx && qr_import_method == m) ||
               std::ranges::any_of(qr_imports_waiting, [&](const auto& w) { return w.first == m; });
    };
    if (asked(method)) return;
    if (qr_import_rx) {
        qr_imports_waiting.emplace_back(method, std::string(name));
        return;
    }
    qr_import_method = method;
    qr_import_status = "Waiting for " + std::string(name) + " QR image...";
    auto [sender, receiver] = oneshot_channel<Result<std::string>>();
    // The dialog runs on the worker too, so the board keeps drawing while the owner chooses.
    spawn_worker("qr-import", [sender = std::move(sender)]() mutable {
        auto path = platform::pick_file(platform::FileFilter{"QR image", {"png", "jpg", "jpeg"}});
        if (!path) {
            sender.send(fail("QR image selection cancelled."));
            return;
        }
        start_payment_qr_import(std::move(sender), *path);
    });
    qr_import_rx = std::move(receiver);
}

}  // namespace korvane::app
