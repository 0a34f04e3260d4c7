/*
 * Answers the module's key calls by checking them on the calling thread, running the store
 * operation on a worker and posting the reply back. handleDeviceKeysCall packs a valid call into a
 * DeviceKeysTask that owns all it needs, and RunDeviceKeysTask turns the store's result into a
 * closure for the poster. Two members cover the channel's end: m_workers lets the destructor wait
 * for running work, and m_alive silences replies still queued after it.
 */
#include "device_keys_channel.h"

#include <optional>
#include <system_error>
#include <thread>

namespace quillmar::host {
namespace {

const QString kBadArgs = QStringLiteral("bad_args");
const QString kKeyFailed = QStringLiteral("key_failed");
const QString kKeyMissing = QStringLiteral("key_missing");
const QString kSignFailed = QStringLiteral("sign_failed");
const QString kNoWorker = QStringLiteral("could not start a worker thread");

std::optional<DeviceKeysMethod> methodNamed(const QString &name)
{
    if (name == QLatin1String("ensure"))
        return DeviceKeysMethod::ensure;
    if (name == QLatin1String("lookup"))
        return DeviceKeysMethod::lookup;
    if (name == QLatin1String("sign"))
        return DeviceKeysMethod::sign;
    if (name == QLatin1String("delete"))
        return DeviceKeysMethod::remove;
    return std::nullopt;
}

QByteArray toByteArray(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QString toText(const std::string &text)
{
    return QString::fromStdString(text);
}

// A missing key is a normal outcome here and answers success with no value, whereas signing with a
// missing key is an error.
void answerKeyResult(const engine::MethodResult &answer, const KeyResult &result)
{
    if (result.ok)
        answer.success(KeyResultToMap(result));
    else if (result.missing)
        answer.success();
    else
        answer.error(kKeyFailed, toText(result.error));
}

void answerSignResult(const engine::MethodResult &answer, const SignResult &result)
{
    if (result.ok)
        answer.success(toByteArray(result.signature));
    else if (result.missing)
        answer.error(kKeyMissing, QStringLiteral("no key"));
    else
        answer.error(kSignFailed, toText(result.error));
}

// The answer the module gets at once when a call cannot be run at all.
void answerUnrunnable(DeviceKeysMethod method, const engine::MethodResult &answer)
{
    switch (method) {
    case DeviceKeysMethod::ensure:
    case DeviceKeysMethod::lookup:
        answer.error(kKeyFailed, kNoWorker);
        return;
    case DeviceKeysMethod::sign:
        answer.error(kSignFailed, kNoWorker);
        return;
    // Removal reports failure as false, not as an error, so a worker that never started looks like
    // a failed deletion.
    case DeviceKeysMethod::remove:
        answer.success(false);
        return;
    }
}

} // namespace

bool StartDetachedThread(std::function<void()> work)
{
    // The std::thread constructor throws when the system has no thread to give; the caller can
    // then still answer the module.
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

engine::EncodableMap KeyResultToMap(const KeyResult &result)
{
    return {
        {QStringLiteral("xy"), toByteArray(result.xy)},
        {QStringLiteral("storage"), toText(result.storage)},
    };
}

void RunDeviceKeysTask(DeviceKeysTask task)
{
    KeyStorageProviders &providers = *task.providers;
    // Each closure captures a finished result, so the store operation runs here on the worker and
    // only the answering is left for later.
    std::function<void(const engine::MethodResult &)> reply;
    switch (task.method) {
    case DeviceKeysMethod::ensure: {
        // Two ensures of one name must not both find it missing and make two keys.
        const auto guard = task.ensureLocks->lock(task.keyName);
        reply = [result = EnsureDeviceKey(providers, task.keyName)](const auto &answer) {
            answerKeyResult(answer, result);
        };
        // The guard ends with this block, so the name is unlocked before the reply is posted.
        break;
    }
    case DeviceKeysMethod::lookup:
        reply = [result = LookupDeviceKey(providers, task.keyName)](const auto &answer) {
            answerKeyResult(answer, result);
        };
        break;
    case DeviceKeysMethod::sign:
        reply = [result = SignDigest(providers, task.keyName, task.digest)](const auto &answer) {
            answerSignResult(answer, result);
        };
        break;
    case DeviceKeysMethod::remove:
        reply = [deleted = DeleteDeviceKey(providers, task.keyName)](const auto &answer) { answer.success(deleted); };
        break;
    }

    // The channel is checked when the closure runs, not when it is posted, because it may go in
    // between.
    task.post([alive = task.channelAlive, answer = std::move(task.answer), reply = std::move(reply)] {
        if (!alive.expired())
            reply(answer);
    });
}

DeviceKeysChannel::DeviceKeysChannel(engine::BinaryMessenger &messenger, UiPoster post,
                                     std::shared_ptr<KeyStorageProviders> providers, StartWorker startWorker,
                                     std::shared_ptr<KeyNameLocks> ensureLocks)
    : m_post(std::move(post)),
      m_providers(std::move(providers)),
      m_startWorker(std::move(startWorker)),
      m_ensureLocks(std::move(ensureLocks)),
      m_channel(messenger, kName)
{
    // The handler captures this; m_channel is declared last and so destroyed first, while the
    // members the handler uses still exist.
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResult &answer) { handleDeviceKeysCall(call, answer); });
}

DeviceKeysChannel::~DeviceKeysChannel()
{
    // Key operations are short: waiting here keeps every worker inside the program's life.
    m_workers.waitUntilNoneRuns();
}

void DeviceKeysChannel::handleDeviceKeysCall(const engine::MethodCall &call, const engine::MethodResult &answer)
{
    const engine::EncodableValue *alias = call.arguments.find(QStringLiteral("alias"));
    // An absent, non-text or empty alias is refused alike, and before the method name is looked
    // at.
    const QString *aliasText = alias ? alias->getIf<QString>() : nullptr;
    if (!aliasText || aliasText->isEmpty()) {
        answer.error(kBadArgs, QStringLiteral("alias is required"));
        return;
    }

    // Stays empty when the digest is absent or not a byte array; SignDigest then refuses it by
    // length, and the other methods ignore it.
    Bytes digest;
    if (const engine::EncodableValue *given = call.arguments.find(QStringLiteral("digest"))) {
        if (const QByteArray *bytes = given->getIf<QByteArray>())
            digest.assign(bytes->cbegin(), bytes->cend());
    }

    const std::optional<DeviceKeysMethod> method = methodNamed(call.method);
    if (!method) {
        answer.notImplemented();
        return;
    }

    // The prefix sets these keys apart from others in the user's storage: alias "phone" becomes
    // "Quillmar.phone". The answer is copied, as it is needed again below if no worker starts.
    DeviceKeysTask task{
        m_post,
        *method,
        u"Quillmar." + aliasText->toStdU16String(),
        std::move(digest),
        answer,
        m_providers,
        m_ensureLocks,
        m_alive,
    };
    // The worker is counted by enter() before its thread exists, so the destructor cannot miss one
    // that is just starting. The closure holds that value until it is freed, whether it ran or
    // not.
    if (!m_startWorker([task = std::move(task), running = m_workers.enter()]() mutable {
            RunDeviceKeysTask(std::move(task));
        }))
        answerUnrunnable(*method, answer);
}

} // namespace quillmar::host
