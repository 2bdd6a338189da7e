/*
 * Turns text into rows of dark and light modules with the qrcodegen library. The requested level
 * is mapped to the library's own, the text becomes segments, the encoder fits them into a version,
 * and its modules are copied into a flat array. The library reports failure by throwing, and
 * encode_qr turns its standard exceptions into a failed Result.
 */
#include "platform/qr.h"

#include <qrcodegen.hpp>

#include <string>

namespace korvane::platform {

namespace {

using Ecc = qrcodegen::QrCode::Ecc;

struct EccName {
    QrErrorCorrection level;
    Ecc ecc;
};
constexpr EccName ecc_levels[] = {
    {QrErrorCorrection::low, Ecc::LOW},
    {QrErrorCorrection::medium, Ecc::MEDIUM},
    {QrErrorCorrection::quartile, Ecc::QUARTILE},
    {QrErrorCorrection::high, Ecc::HIGH},
};

Ecc to_ecc(QrErrorCorrection level) {
    for (const auto& entry : ecc_levels)
        if (entry.level == level) return entry.ecc;
    return Ecc::MEDIUM;
}

QrErrorCorrection from_ecc(Ecc ecc) {
    for (const auto& entry : ecc_levels)
        if (entry.ecc == ecc) return entry.level;
    return QrErrorCorrection::medium;
}

}  // namespace

Result<QrMatrix> encode_qr(std::string_view text, QrErrorCorrection level) {
    try {
        std::vector<qrcodegen::QrSegment> segments;
        if (text.find('\0') != std::string_view::npos) {
            // The mode chooser reads a C string and would stop at the first NUL byte.
            segments.push_back(qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
        } else {
            segments = qrcodegen::QrSegment::makeSegments(std::string(text).c_str());
        }
        // Versions 1 to 40 are open to the encoder, -1 lets it choose the mask, and false stops it
        // from raising the level when a stronger one would fit.
        const auto code = qrcodegen::QrCode::encodeSegments(segments, to_ecc(level), 1, 40, -1, false);
        QrMatrix matrix;
        matrix.size = code.getSize();
        matrix.version = code.getVersion();
        matrix.error_correction = from_ecc(code.getErrorCorrectionLevel());
        // Version 1 has 21 modules a side, so 441 entries, and x = 3, y = 2 lands at 2 * 21 + 3 =
        // 45.
        matrix.modules.resize(static_cast<std::size_t>(matrix.size) * matrix.size);
        for (int y = 0; y < matrix.size; ++y)
            for (int x = 0; x < matrix.size; ++x)
                matrix.modules[static_cast<std::size_t>(y) * matrix.size + x] = code.getModule(x, y) ? 1 : 0;
        return matrix;
    } catch (const qrcodegen::data_too_long& e) {
        // data_too_long is itself a standard exception, so its handler has to come before the
        // general one.
        return fail(std::string("data too long for a QR code: ") + e.what());
    } catch (const std::exception& e) {
        return fail(std::string("QR encoding failed: ") + e.what());
    }
}

}  // namespace korvane::platform
