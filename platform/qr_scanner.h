#pragma once

#include "platform_error.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace quillmar::platform {

// One code found in a camera frame; its text is missing when the code holds none.
struct ScannedCode {
    std::optional<QString> rawValue;
};

// The codes found in one frame, in the order the scanner reports them.
struct ScanCapture {
    std::vector<ScannedCode> codes;
};

enum class ScannerErrorCode {
    permissionDenied,  // the user has not allowed the program to use the camera
    unavailable,       // no camera, or it could not be started
};

class ScannerException : public PlatformError {
public:
    ScannerException(ScannerErrorCode code, const std::string &message) : PlatformError(message), m_code(code) {}

    ScannerErrorCode code() const { return m_code; }

private:
    ScannerErrorCode m_code;
};

// The camera QR-code scanner: QR codes only, the back-facing camera where there is a choice,
// the torch off at start, and a code that stays in view reported once.
class QrScanner : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Throws ScannerException when the camera cannot be used.
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    // Throws ScannerException when there is no running camera with a torch.
    virtual QCoro::Task<> toggleTorch() = 0;

signals:
    void detected(const quillmar::platform::ScanCapture &capture);
};

} // namespace quillmar::platform
