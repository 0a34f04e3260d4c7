#include "unavailable_qr_scanner.h"

namespace quillmar::platform {

QCoro::Task<> UnavailableQrScanner::start()
{
    throw ScannerException(ScannerErrorCode::unavailable, "no camera scanner on this computer");
    co_return;   // makes this a coroutine, so the error reaches the caller where it awaits
}

QCoro::Task<> UnavailableQrScanner::stop()
{
    co_return;
}

QCoro::Task<> UnavailableQrScanner::toggleTorch()
{
    throw ScannerException(ScannerErrorCode::unavailable, "no camera scanner on this computer");
    co_return;
}

} // namespace quillmar::platform
