#pragma once

#include "qr_scanner.h"

namespace quillmar::platform {

// This computer has no camera scanner: starting fails as an unavailable camera, stopping
// has nothing to stop, and nothing is ever detected.
class UnavailableQrScanner final : public QrScanner {
    Q_OBJECT

public:
    using QrScanner::QrScanner;

    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> toggleTorch() override;
};

} // namespace quillmar::platform
