#pragma once

#include "device_key_store.h"
#include "key_name_locks.h"
#include "key_storage_providers.h"
#include "running_workers.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "ui_poster.h"

#include <functional>
#include <memory>

namespace quillmar::host {

// Runs work on a thread of its own; false when no thread could be started (the work is then
// freed without running).
using StartWorker = std::function<bool(std::function<void()> work)>;
bool StartDetachedThread(std::function<void()> work);

enum class DeviceKeysMethod { ensure, lookup, sign, remove };

// One valid call, handed to its worker thread, which owns it.
struct DeviceKeysTask {
    UiPoster post;
    DeviceKeysMethod method;
    std::u16string keyName;
    Bytes digest;
    engine::MethodResult answer;
    std::shared_ptr<KeyStorageProviders> providers;
    std::shared_ptr<KeyNameLocks> ensureLocks;
    // Expires with the channel: a completion that runs later answers nothing.
    std::weak_ptr<const bool> channelAlive;
};

// The worker's body: runs the store operation and posts the reply to the UI thread.
void RunDeviceKeysTask(DeviceKeysTask task);

engine::EncodableMap KeyResultToMap(const KeyResult &result);

// The host's side of "quillmar/device_keys": the module's device keys, kept in the user's key
// storage providers. Each call runs on a worker thread of its own; every reply is sent on the UI
// thread through the poster. The channel waits for its workers when it goes.
class DeviceKeysChannel {
public:
    static inline const QString kName = QStringLiteral("quillmar/device_keys");

    DeviceKeysChannel(engine::BinaryMessenger &messenger, UiPoster post,
                      std::shared_ptr<KeyStorageProviders> providers = CreatePlatformKeyStorageProviders(),
                      StartWorker startWorker = StartDetachedThread,
                      std::shared_ptr<KeyNameLocks> ensureLocks = std::make_shared<KeyNameLocks>());
    ~DeviceKeysChannel();
    DeviceKeysChannel(const DeviceKeysChannel &) = delete;
    DeviceKeysChannel &operator=(const DeviceKeysChannel &) = delete;

private:
    void handleDeviceKeysCall(const engine::MethodCall &call, const engine::MethodResult &answer);

    UiPoster m_post;
    std::shared_ptr<KeyStorageProviders> m_providers;
    StartWorker m_startWorker;
    std::shared_ptr<KeyNameLocks> m_ensureLocks;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    RunningWorkers m_workers;
    engine::MethodChannel m_channel;
};

} // namespace quillmar::host
