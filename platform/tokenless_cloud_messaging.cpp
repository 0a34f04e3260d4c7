/*
 * Answers each cloud messaging call at once: setup finishes, a handler is dropped and the token is
 * absent.
 */
#include "tokenless_cloud_messaging.h"

namespace quillmar::platform {

QCoro::Task<> TokenlessCloudMessaging::initialize()
{
    co_return;
}

void TokenlessCloudMessaging::setBackgroundMessageHandler(BackgroundMessageHandler) {}

QCoro::Task<std::optional<QString>> TokenlessCloudMessaging::token()
{
    co_return std::nullopt;
}

} // namespace quillmar::platform
