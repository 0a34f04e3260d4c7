#pragma once

#include "api/quillmar_api.h"
#include "api/server_clock.h"
#include "crypto/windows_device_keys.h"
#include "engine/binary_messenger.h"
#include "enrollment/device_identity.h"
#include "enrollment/enrollment_service.h"
#include "state/deployment_registry.h"

#include "support/fake_clock.h"
#include "support/fake_device_info.h"
#include "support/fake_device_key_host.h"
#include "support/fake_hello_signing_keys.h"
#include "support/fake_preferences.h"
#include "support/fake_protected_storage.h"

#include <memory>

namespace quillmar::test {

// The module's stack on one computer, as far as enrolling and talking to servers goes: device
// keys behind the host's channel (faked with real P-256 keys, so servers can verify them), the
// server clock, the registry with real server clients, and the enrollment service. Device and
// fake servers share the one clock.
struct DeviceStack {
    DeviceStack() { engine::BinaryMessenger::pair(moduleEnd, hostEnd); }

    FakeClock clock;
    FakePreferences prefs;
    FakeProtectedStorage storage;
    ServerClock serverClock{prefs, clock};
    engine::BinaryMessenger moduleEnd;
    engine::BinaryMessenger hostEnd;
    FakeDeviceKeyHost keyHost{hostEnd};
    FakeHelloSigningKeys hello;
    WindowsDeviceKeys deviceKeys{moduleEnd, hello, clock};
    DeploymentRegistry registry{
        [](const QString &baseUrl, ServerClock &clock) { return std::make_shared<QuillmarApi>(baseUrl, clock); },
        serverClock, deviceKeys, storage, prefs};
    FakeDeviceInfo deviceInfo;
    DeviceIdentity identity{deviceInfo};
    EnrollmentService enrollment{registry, identity};
};

} // namespace quillmar::test
