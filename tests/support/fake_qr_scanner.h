/*
 * Stands in for a camera scanner: it counts starts and stops, tracks whether it is running, and
 * turns raw values from a test into one detected signal.
 */
#pragma once

#include "platform/qr_scanner.h"

namespace quillmar::test {

// A scanner whose camera a test starts or refuses, and whose detections it sends.
class FakeQrScanner final : public platform::QrScanner {
public:
    QCoro::Task<> start() override
    {
        // Counted before the refusal check, so a refused start still shows in the count.
        ++starts;
        if (startFailure)
            throw platform::ScannerException(*startFailure, "camera refused");
        running = true;
        co_return;
    }

    QCoro::Task<> stop() override
    {
        ++stops;
        running = false;
        co_return;
    }

    QCoro::Task<> toggleTorch() override
    {
        if (!running)
            throw platform::ScannerException(platform::ScannerErrorCode::unavailable, "camera not running");
        torchOn = !torchOn;
        co_return;
    }

    void detect(const std::vector<std::optional<QString>> &rawValues)
    {
        // Nothing here depends on running, so a test can also deliver a capture before start() or
        // after stop().
        platform::ScanCapture capture;
        for (const auto &value : rawValues)
            capture.codes.push_back({value});
        emit detected(capture);
    }

    std::optional<platform::ScannerErrorCode> startFailure;
    bool running = false;
    bool torchOn = false;
    int starts = 0;
    int stops = 0;
};

} // namespace quillmar::test
