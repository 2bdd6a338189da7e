#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane::platform {

enum class QrErrorCorrection { low, medium, quartile, high };

// The modules of one QR code, row by row; (0, 0) is the top-left module. No quiet zone.
struct QrMatrix {
    int size = 0;  // modules per side: 4 × version + 17
    int version = 0;
    QrErrorCorrection error_correction = QrErrorCorrection::medium;
    std::vector<std::uint8_t> modules;  // size × size, 1 for dark

    bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x] != 0; }
    bool operator==(const QrMatrix&) const = default;
};

// Encodes `text` (any bytes; UTF-8 in practice) with the smallest version that holds it at
// exactly `level` (never raised to a stronger level) and the encoding mode chosen from the text.
// A text too long for any version gives "data too long for a QR code: " and the encoder's reason.
Result<QrMatrix> encode_qr(std::string_view text, QrErrorCorrection level);

}  // namespace korvane::platform
