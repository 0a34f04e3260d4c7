#pragma once

#include "app/app_services.h"
#include "app/screen_context.h"
#include "engine/binary_messenger.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_cloud_messaging.h"
#include "support/fake_deep_links.h"
#include "support/fake_device_info.h"
#include "support/fake_device_key_host.h"
#include "support/fake_hello_signing_keys.h"
#include "support/fake_preferences.h"
#include "support/fake_qr_scanner.h"
#include "support/fake_toast_notifications.h"
#include "support/fake_url_launcher.h"
#include "support/fake_user_verification.h"
#include "support/fake_wns_host.h"
#include "support/manual_timer_source.h"

#include <memory>

namespace quillmar::test {

// Every platform service the module works through, faked, on a computer installed before: the
// host's end of the channel answers for the device keys and push. The store is the test's own.
struct FakeAppPlatform {
    FakeAppPlatform()
    {
        engine::BinaryMessenger::pair(moduleEnd, hostEnd);
        prefs.setBool(QStringLiteral("quillmar_install_sentinel_v1"), true);
    }

    AppPlatform appPlatform(platform::ProtectedStorage &storage)
    {
        return {moduleEnd, storage, prefs, verification, hello, deviceInfo, links, toasts, &cloud, lifecycle, clock};
    }

    FakeClock clock;
    FakePreferences prefs;
    engine::BinaryMessenger moduleEnd;
    engine::BinaryMessenger hostEnd;
    FakeDeviceKeyHost keyHost{hostEnd};
    FakeHelloSigningKeys hello;
    FakeWnsHost wnsHost{hostEnd};
    FakeToastNotifications toasts;
    FakeCloudMessaging cloud;
    FakeAppLifecycle lifecycle;
    FakeDeviceInfo deviceInfo;
    FakeDeepLinks links;
    FakeUserVerification verification;
};

// The same with the services only screens use, for the root view.
struct FakeRootPlatform : FakeAppPlatform {
    ScreenPlatform screenPlatform()
    {
        return {clipboard, launcher,
                [this] {
                    auto scanner = std::make_unique<FakeQrScanner>();
                    lastScanner = scanner.get();
                    return scanner;
                },
                timers};
    }

    FakeClipboard clipboard;
    FakeUrlLauncher launcher;
    ManualTimerSource timers{clock};
    FakeQrScanner *lastScanner = nullptr;   // the camera opened last
};

} // namespace quillmar::test
