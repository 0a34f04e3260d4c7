/*
 * Checks the replacements for features a platform lacks: messaging sets up quietly but yields no
 * token, and the scanner fails with a code its caller can show.
 */
#include "platform/tokenless_cloud_messaging.h"
#include "platform/unavailable_qr_scanner.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace quillmar::platform;
using quillmar::test::runTask;

TEST(TokenlessCloudMessaging, SetsUpAndNeverGivesAToken)
{
    TokenlessCloudMessaging messaging;
    EXPECT_NO_THROW(runTask(messaging.initialize()));
    EXPECT_NO_THROW(messaging.setBackgroundMessageHandler([](const QMap<QString, QString> &) {}));
    EXPECT_EQ(runTask(messaging.token()), std::nullopt);
}

TEST(UnavailableQrScanner, StartingFailsAsAnUnavailableCamera)
{
    UnavailableQrScanner scanner;
    // Turns the outcome of a task into a value: the scanner's error code, or nullopt when it
    // finished. Another kind of exception passes through and fails the test.
    const auto errorOf = [](QCoro::Task<> task) -> std::optional<ScannerErrorCode> {
        try {
            runTask(std::move(task));
        } catch (const ScannerException &error) {
            return error.code();
        }
        return std::nullopt;
    };
    // Not "permission denied": the scan screen shows its "Camera unavailable" view.
    EXPECT_EQ(errorOf(scanner.start()), ScannerErrorCode::unavailable);
    EXPECT_EQ(errorOf(scanner.toggleTorch()), ScannerErrorCode::unavailable);
    // Stopping succeeds even though no start did.
    EXPECT_EQ(errorOf(scanner.stop()), std::nullopt);
}
