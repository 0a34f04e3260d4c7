#pragma once

#include "platform_error.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar::platform {

// Handles a message that the messaging service delivers while no program instance runs;
// it is given the message's data.
using BackgroundMessageHandler = std::function<void(const QMap<QString, QString> &data)>;

// The cloud-messaging client. Initialising and registering the handler throw PlatformError
// when the client cannot be set up.
class CloudMessaging {
public:
    virtual ~CloudMessaging() = default;

    virtual QCoro::Task<> initialize() = 0;
    virtual void setBackgroundMessageHandler(BackgroundMessageHandler handler) = 0;
    // The registration token, or nothing when the service gives none.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
};

} // namespace quillmar::platform
