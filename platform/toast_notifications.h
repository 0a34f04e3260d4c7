#pragma once

#include "platform_error.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillmar::platform {

struct ToastSettings {
    QString displayName;
    QString appUserModelId;
    QString activatorId;
};

// A toast that came back: the action chosen, empty for a tap on the toast itself, and the
// payload the toast was shown with.
struct NotificationResponse {
    QString actionId;
    std::optional<QString> payload;
};

// How the program was started: by the activation of a toast, and which one.
struct ToastLaunchDetails {
    bool launchedByToast = false;
    std::optional<NotificationResponse> response;
};

using ToastActivationHandler = std::function<void(const NotificationResponse &response)>;

// The system's toast notifications. A toast shown with the id of one still on screen
// replaces it. Each operation may throw PlatformError when the layer refuses it.
class ToastNotifications {
public:
    virtual ~ToastNotifications() = default;

    // The handler is called on the UI thread for every activation of a toast of this run.
    virtual void initialize(const ToastSettings &settings, ToastActivationHandler onActivation) = 0;
    virtual ToastLaunchDetails launchDetails() = 0;
    virtual void show(int id, const QString &title, const QString &body, const std::optional<QString> &payload) = 0;
    virtual void cancel(int id) = 0;
};

} // namespace quillmar::platform
