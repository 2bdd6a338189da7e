#pragma once

#include <string>

#include "core/channel.h"
#include "core/result.h"

// Importing an official payment QR picture into the settings window's working copy.
namespace korvane::app {

// Reads the chosen file (only a regular file of at most the picture limit; a named pipe is
// refused, never waited on) and turns it into a data URI, or gives the owner's message.
Result<std::string> read_payment_qr_image(const std::string& path);

// The worker's body: reads and checks `path` and sends the result; when the window has stopped
// listening the result is dropped.
void start_payment_qr_import(OneshotSender<Result<std::string>> sender, const std::string& path);

}  // namespace korvane::app
