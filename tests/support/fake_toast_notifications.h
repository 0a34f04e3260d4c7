#pragma once

#include "platform/toast_notifications.h"

#include <QList>

#include <map>

namespace quillmar::test {

// Toasts kept in memory by id, as a notification layer would show them; every operation can
// be made to fail, and a test activates toasts as a user's click would.
class FakeToastNotifications final : public platform::ToastNotifications {
public:
    struct Toast {
        QString title;
        QString body;
        std::optional<QString> payload;
    };

    void initialize(const platform::ToastSettings &toastSettings, platform::ToastActivationHandler onActivation) override
    {
        if (fail)
            throw platform::PlatformError("toasts unavailable");
        settings = toastSettings;
        handler = std::move(onActivation);
    }

    platform::ToastLaunchDetails launchDetails() override
    {
        if (fail)
            throw platform::PlatformError("toasts unavailable");
        return launch;
    }

    void show(int id, const QString &title, const QString &body, const std::optional<QString> &payload) override
    {
        if (fail)
            throw platform::PlatformError("toast refused");
        showOrder.append(id);
        onScreen[id] = Toast{title, body, payload};
    }

    void cancel(int id) override
    {
        if (fail)
            throw platform::PlatformError("toast refused");
        cancelled.append(id);
        onScreen.erase(id);
    }

    // A click on the toast (empty action id) or one of its actions.
    void activate(const platform::NotificationResponse &response) const
    {
        if (handler)
            handler(response);
    }

    bool fail = false;
    std::optional<platform::ToastSettings> settings;
    platform::ToastActivationHandler handler;
    platform::ToastLaunchDetails launch;
    std::map<int, Toast> onScreen;
    QList<int> showOrder;
    QList<int> cancelled;
};

} // namespace quillmar::test
