/*
 * Drives the device key channel from the module's end of a paired messenger and checks the exact
 * reply to each call, with key storage faked in memory. A call crosses to the host's end, the
 * channel hands the store work to a worker, and the worker's completion goes through a poster back
 * to the test's thread, where the reply is sent. Replies are turned into text and compared as
 * text. The later tests inject their own poster, thread starter or name locks to refuse, hold or
 * interleave those steps. Delivery and completions are queued events, so nothing moves on the
 * test's thread until it processes them.
 */
#include "fake_key_storage_providers.h"

#include "keys/device_keys_channel.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <optional>

namespace quillmar::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodError;
using engine::MethodNotImplemented;
using engine::MethodResponse;
using engine::MethodSuccess;
using test::FakeKeyStorageProviders;

// The stored name that belongs to the alias in `aliasArguments`: the prefix "Quillmar." followed
// by "quillmar.api.d1". Tests that put a key into a fake provider beforehand must use exactly this
// name, or the channel will not find it.
const std::u16string kKeyName = u"Quillmar.quillmar.api.d1";

// Adds the alias to whatever else a test passes. Called with nothing, it gives a map holding the
// alias alone, which for "sign" is the case of a missing digest.
EncodableValue aliasArguments(EncodableMap more = {})
{
    more.insert(more.begin(), {QStringLiteral("alias"), QStringLiteral("quillmar.api.d1")});
    return more;
}

// Makes a deep copy, so the result does not depend on the source vector staying alive.
QByteArray bytes(const Bytes &from)
{
    return QByteArray(reinterpret_cast<const char *>(from.data()), qsizetype(from.size()));
}

MethodResponse success(EncodableValue value)
{
    return MethodSuccess{std::move(value)};
}

// Leaves the details null. `describe` adds " with details" when they are not, so a reply that
// carries details will not match an error built here.
MethodResponse error(const char *code, const char *message)
{
    return MethodError{QString::fromUtf8(code), QString::fromUtf8(message), {}};
}

// Gives a reply a text that shows all that the tests compare, so a failed expectation prints
// readable values. For example, an error becomes: error bad_args "alias is required". Success
// values of types without a branch here share one text, so add a branch before expecting such a
// type.
std::string describe(const MethodResponse &response)
{
    if (const auto *ok = std::get_if<MethodSuccess>(&response)) {
        if (ok->value.isNull())
            return "success null";
        if (const auto *flag = ok->value.getIf<bool>())
            return *flag ? "success true" : "success false";
        if (const auto *data = ok->value.getIf<QByteArray>())
            return ("success bytes " + data->toHex()).toStdString();
        if (const auto *map = ok->value.getIf<EncodableMap>()) {
            QString text = QStringLiteral("success map");
            // Pairs are written in the order in which the map yields them; nothing here sorts
            // them. Values that are neither bytes nor text show as "?".
            for (const auto &[key, value] : *map) {
                text += QLatin1Char(' ') + key + QLatin1Char('=');
                if (const auto *data = value.getIf<QByteArray>())
                    text += QString::fromLatin1(data->toHex());
                else if (const auto *string = value.getIf<QString>())
                    text += *string;
                else
                    text += QLatin1Char('?');
            }
            return text.toStdString();
        }
        return "success of another type";
    }
    if (const auto *failed = std::get_if<MethodError>(&response))
        return QStringLiteral("error %1 \"%2\"%3")
            .arg(failed->code, failed->message, failed->details.isNull() ? QString() : QStringLiteral(" with details"))
            .toStdString();
    if (std::holds_alternative<MethodNotImplemented>(response))
        return "not implemented";
    return "channel not registered";
}

// The module's and the host's ends of the engine's channels, and a window that runs posted
// completions on the UI thread.
class DeviceKeysChannelTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so `module` is created on an end that is not yet
    // paired. Pairing only has to come before the first call.
    DeviceKeysChannelTest() { engine::BinaryMessenger::pair(moduleEnd, messenger); }

    // The reply depends on a completion posted to this same thread, so this suits only calls that
    // do get answered. Tests that expect silence use `invokeMethod` with a callback instead.
    MethodResponse call(const QString &method, const EncodableValue &arguments)
    {
        return test::runTask(module.call(method, arguments));
    }

    // The queued connection makes the work run later on the window's thread, whichever thread
    // posts it. The returned flag tells the channel whether the completion was accepted.
    UiPoster windowPoster()
    {
        return [window = &window](std::function<void()> work) {
            return QMetaObject::invokeMethod(window, std::move(work), Qt::QueuedConnection);
        };
    }

    // Declared before `module`, which is built on it and therefore destroyed first. The channels
    // under test are locals of each test, so they go before all of these members.
    engine::BinaryMessenger moduleEnd;
    engine::BinaryMessenger messenger;   // the host's end
    QObject window;
    std::shared_ptr<FakeKeyStorageProviders> providers = std::make_shared<FakeKeyStorageProviders>();
    engine::MethodChannel module{moduleEnd, QStringLiteral("quillmar/device_keys")};
};

TEST_F(DeviceKeysChannelTest, EveryMethodWithoutAGoodAliasIsBadArguments)
{
    const DeviceKeysChannel channel(messenger, windowPoster(), providers);
    const struct {
        const char *name;
        EncodableValue arguments;
    } cases[] = {
        {"no arguments", {}},
        {"a list, not a map", EncodableList{QStringLiteral("quillmar.api.d1")}},
        {"no alias", EncodableMap{{QStringLiteral("digest"), QByteArray(32, 1)}}},
        {"an empty alias", EncodableMap{{QStringLiteral("alias"), QString()}}},
        {"a number", EncodableMap{{QStringLiteral("alias"), std::int64_t(7)}}},
        {"bytes", EncodableMap{{QStringLiteral("alias"), QByteArray("quillmar.api.d1")}}},
    };
    // "rename" is not a method of the channel. Expecting "bad_args" for it too fixes the order of
    // the checks: the alias comes before the method name.
    for (const char *method : {"ensure", "lookup", "sign", "delete", "rename"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(method) + ", " + c.name);
            EXPECT_EQ(describe(call(QString::fromUtf8(method), c.arguments)),
                      describe(error("bad_args", "alias is required")));
        }
    }
    // Bad arguments must be turned down before any provider is opened.
    EXPECT_EQ(providers->providerOpens(), 0);
}

TEST_F(DeviceKeysChannelTest, AnUnknownMethodWithAGoodAliasIsNotImplemented)
{
    const DeviceKeysChannel channel(messenger, windowPoster(), providers);

    EXPECT_EQ(describe(call(QStringLiteral("rename"), aliasArguments())), "not implemented");
    // Method names are case-sensitive: "Sign" is not "sign".
    EXPECT_EQ(describe(call(QStringLiteral("Sign"), aliasArguments())), "not implemented");
    EXPECT_EQ(providers->providerOpens(), 0);
}

TEST_F(DeviceKeysChannelTest, SignTakesTheDigestOnlyAsBytes)
{
    // Only the software provider has the key, so the good case also shows that signing goes on to
    // that provider when the hardware one lacks the name.
    providers->software.keys = {kKeyName};
    const DeviceKeysChannel channel(messenger, windowPoster(), providers);
    // Has the right count, 32, so it can be refused only for its type and not for its length.
    EncodableList listDigest(32, EncodableValue(std::int64_t(1)));

    const struct {
        const char *name;
        EncodableValue arguments;
        MethodResponse reply;
    } cases[] = {
        {"32 bytes", aliasArguments({{QStringLiteral("digest"), QByteArray(32, 1)}}),
         success(bytes(providers->software.signature))},
        {"a list of 32 numbers", aliasArguments({{QStringLiteral("digest"), listDigest}}),
         error("sign_failed", "digest must be 32 bytes")},
        {"a text", aliasArguments({{QStringLiteral("digest"), QString(32, QLatin1Char('a'))}}),
         error("sign_failed", "digest must be 32 bytes")},
        {"20 bytes", aliasArguments({{QStringLiteral("digest"), QByteArray(20, 1)}}),
         error("sign_failed", "digest must be 32 bytes")},
        {"no digest", aliasArguments(), error("sign_failed", "digest must be 32 bytes")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(call(QStringLiteral("sign"), c.arguments)), describe(c.reply));
    }
}

TEST_F(DeviceKeysChannelTest, RepliesCarryTheStoresResults)
{
    // A provider with untouched defaults, used to work out the expected data. Each fake in the
    // loop starts with the same blob and signature.
    const FakeKeyStorageProviders::Provider defaults;
    // Skips the 8-byte header of the 72-byte blob. The 64 bytes left are X, 32 times 0x11, and
    // then Y, 32 times 0x22.
    const Bytes hardwareXy(defaults.blob.begin() + 8, defaults.blob.end());
    const EncodableMap hardwareKey{{QStringLiteral("xy"), bytes(hardwareXy)},
                                   {QStringLiteral("storage"), QStringLiteral("hardware")}};
    // Each case sets up a fake, makes one call and names the reply. A lookup that finds no key
    // succeeds with null, but one that cannot open the software provider is an error, since the
    // key might be there. Deleting reports failure as false instead of an error, and deleting a
    // key that does not exist counts as done.
    const struct {
        const char *name;
        std::function<void(FakeKeyStorageProviders &)> arrange;
        const char *method;
        MethodResponse reply;
    } cases[] = {
        {"ensure makes the key", [](auto &) {}, "ensure", success(hardwareKey)},
        {"ensure finds it", [](auto &p) { p.hardware.keys = {kKeyName}; }, "ensure", success(hardwareKey)},
        {"ensure fails",
         [](auto &p) {
             // Both providers have to fail for "ensure" to fail. The message carries both
             // statuses: the hardware provider's after "provider" and the software provider's
             // after "create".
             p.hardware.open = kStatusDeviceNotReady;
             p.software.create = kStatusExists;
         },
         "ensure", error("key_failed", "create failed: provider 0x80090030 create 0x8009000F")},
        {"ensure cannot export the new key", [](auto &p) { p.hardware.exportSize = kStatusNotSupported; }, "ensure",
         error("key_failed", "export 0x80090029")},
        {"lookup finds it", [](auto &p) { p.hardware.keys = {kKeyName}; }, "lookup", success(hardwareKey)},
        {"lookup of no key", [](auto &) {}, "lookup", success({})},
        {"lookup fails", [](auto &p) { p.software.open = kStatusProviderMissing; }, "lookup",
         error("key_failed", "open 0x8009001E")},
        {"sign signs", [](auto &p) { p.hardware.keys = {kKeyName}; }, "sign",
         success(bytes(defaults.signature))},
        {"sign with no key", [](auto &) {}, "sign", error("key_missing", "no key")},
        {"sign fails",
         [](auto &p) {
             p.hardware.keys = {kKeyName};
             p.hardware.sign = kStatusFailed;
         },
         "sign", error("sign_failed", "sign 0x80090020")},
        {"delete deletes", [](auto &p) { p.hardware.keys = {kKeyName}; }, "delete", success(true)},
        {"delete of no key", [](auto &) {}, "delete", success(true)},
        {"delete fails",
         [](auto &p) {
             p.hardware.keys = {kKeyName};
             p.hardware.remove = kStatusFailed;
         },
         "delete", success(false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Keys and statuses stay in a fake, so each case gets its own. The channel is also local
        // to the loop body, so the previous one is gone before the next is set up on the same
        // messenger.
        auto fresh = std::make_shared<FakeKeyStorageProviders>();
        c.arrange(*fresh);
        const DeviceKeysChannel channel(messenger, windowPoster(), fresh);

        // The digest goes along with every method so that one call fits the whole table; "sign" is
        // the one that needs it.
        EXPECT_EQ(describe(call(QString::fromUtf8(c.method), aliasArguments({{QStringLiteral("digest"),
                                                                               QByteArray(32, 9)}}))),
                  describe(c.reply));
        // By the time the reply is here, every provider and key handle must have been released, on
        // the failing paths too.
        EXPECT_EQ(fresh->openHandles(), 0);
    }
}

TEST_F(DeviceKeysChannelTest, TheKeyIsNamedAfterTheAlias)
{
    const DeviceKeysChannel channel(messenger, windowPoster(), providers);

    // The reply is not looked at, because the stored name is what counts. Keys made under one name
    // would not be found under another, so this guards the prefix.
    call(QStringLiteral("ensure"), aliasArguments());
    EXPECT_EQ(providers->hardware.keys, std::set{kKeyName});
}

TEST_F(DeviceKeysChannelTest, ACallWhoseWorkerCannotStartIsAnsweredAtOnce)
{
    const struct {
        const char *method;
        MethodResponse reply;
    } cases[] = {
        {"ensure", error("key_failed", "could not start a worker thread")},
        {"lookup", error("key_failed", "could not start a worker thread")},
        {"sign", error("sign_failed", "could not start a worker thread")},
        {"delete", success(false)},
    };
    // This starter refuses all work. "sign" is called without a digest and must still report the
    // worker, so the failed start takes precedence over the digest's length.
    const DeviceKeysChannel channel(messenger, windowPoster(), providers, [](std::function<void()>) { return false; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(describe(call(QString::fromUtf8(c.method), aliasArguments())), describe(c.reply));
    }
    EXPECT_EQ(providers->providerOpens(), 0);
}

TEST_F(DeviceKeysChannelTest, ACompletionThatCannotBePostedIsDroppedUnanswered)
{
    std::promise<void> refused;
    const DeviceKeysChannel channel(messenger, [&refused](std::function<void()> work) {
        work = nullptr;   // freed without running, as a window that is gone would
        refused.set_value();
        return false;
    }, providers);
    bool answered = false;

    module.invokeMethod(QStringLiteral("lookup"), aliasArguments(), [&answered](MethodResponse) { answered = true; });
    QCoreApplication::processEvents();   // delivers the call
    // This thread is blocked and processes no events here, so the poster has to be called from
    // another thread. The time limit turns a call that never comes into a failure instead of a
    // hang.
    ASSERT_EQ(refused.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Gives a reply sent by mistake the chance to arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST_F(DeviceKeysChannelTest, CompletionsLeftWhenTheChannelGoesAnswerNothing)
{
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::function<void()>> queued;
    // Keeps completions until the test runs them itself. It is called on worker threads while the
    // test's thread takes from the queue, hence the lock.
    const UiPoster holdingPoster = [&](std::function<void()> work) {
        {
            const std::lock_guard lock(mutex);
            queued.push_back(std::move(work));
        }
        posted.notify_all();
        return true;
    };
    // Blocks until a worker has posted, then moves the oldest completion out. The caller runs it
    // after the lock is released.
    const auto nextQueued = [&] {
        std::unique_lock lock(mutex);
        posted.wait(lock, [&] { return !queued.empty(); });
        auto work = std::move(queued.front());
        queued.erase(queued.begin());
        return work;
    };
    // Held in an optional so that the test can destroy the channel while a completion is still
    // waiting.
    auto channel = std::make_optional<DeviceKeysChannel>(messenger, holdingPoster, providers);
    std::vector<std::string> replies;
    const auto lookup = [&] {
        module.invokeMethod(QStringLiteral("lookup"), aliasArguments(),
                            [&replies](MethodResponse response) { replies.push_back(describe(response)); });
        QCoreApplication::processEvents();   // delivers the call
    };

    lookup();
    // Runs the completion on this thread, as the window would. This first round shows that a held
    // completion does get answered, so the silence in the second round must come from the channel
    // being gone.
    nextQueued()();
    ASSERT_TRUE(test::waitUntil([&] { return !replies.empty(); }));
    EXPECT_EQ(replies, std::vector<std::string>{"success null"});

    lookup();
    auto leftOver = nextQueued();
    channel.reset();
    // The completion outlives its channel here, so it must neither touch the destroyed channel nor
    // send a reply.
    leftOver();
    QCoreApplication::processEvents();
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(DeviceKeysChannelTest, CompletionsStillQueuedForAWindowThatGoesAreFreedWithoutRunning)
{
    auto closingWindow = std::make_unique<QObject>();
    std::promise<void> posted;
    const DeviceKeysChannel channel(messenger, [&posted, target = closingWindow.get()](std::function<void()> work) {
        // The result is stored first so that the promise is set only after the completion is in
        // the window's queue.
        const bool queued = QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
        posted.set_value();
        return queued;
    }, providers);
    bool answered = false;

    module.invokeMethod(QStringLiteral("lookup"), aliasArguments(), [&answered](MethodResponse) { answered = true; });
    QCoreApplication::processEvents();   // delivers the call
    ASSERT_EQ(posted.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Destroying a QObject discards the events posted to it, and the completion is destroyed with
    // its event. This must come after the wait above, because the poster uses the raw pointer
    // until then.
    closingWindow.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST_F(DeviceKeysChannelTest, EnsuresOfOneAliasNeverMakeTwoKeys)
{
    // The first creation is held until the second ensure has either queued for the name or
    // looked it up alongside; looking it up then would find it missing and make a second key.
    std::mutex mutex;
    std::condition_variable secondMoved;
    bool creating = false;
    bool secondArrived = false;
    // Called from worker threads. It may run more than once, which does no harm because the flag
    // only ever goes to true.
    const auto arrive = [&] {
        {
            const std::lock_guard lock(mutex);
            secondArrived = true;
        }
        secondMoved.notify_all();
    };
    providers->onOpenKey = [&](const std::u16string &) {
        bool alongside;
        {
            const std::lock_guard lock(mutex);
            alongside = creating;
        }
        if (alongside)
            arrive();
    };
    // Only the first creation waits. If a second one happens, `std::exchange` returns true and it
    // passes straight through, so the test fails on its counts instead of hanging. Waiting
    // releases the mutex, which `arrive` needs.
    providers->onCreate = [&](const std::u16string &) {
        std::unique_lock lock(mutex);
        if (!std::exchange(creating, true))
            secondMoved.wait(lock, [&] { return secondArrived; });
    };
    // The callback reports a caller that has to queue for a name. With the locks working, this is
    // how the second ensure releases the first one's creation.
    auto locks = std::make_shared<KeyNameLocks>([&](const std::u16string &) { arrive(); });
    // Each call needs a thread of its own, since the first is held inside its creation while the
    // second runs.
    const DeviceKeysChannel channel(messenger, windowPoster(), providers, StartDetachedThread, locks);
    std::vector<std::string> replies;

    for (int i = 0; i < 2; ++i) {
        module.invokeMethod(QStringLiteral("ensure"), aliasArguments(),
                            [&replies](MethodResponse response) { replies.push_back(describe(response)); });
    }
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 2; }));

    EXPECT_EQ(replies[0], replies[1]);
    EXPECT_EQ(providers->hardware.keys, std::set{kKeyName});
    EXPECT_TRUE(providers->software.keys.empty());
    // The count is the telling check. The fake refuses to finalise a name twice, so the set of
    // keys would hold one name even if a second creation had begun.
    EXPECT_EQ(providers->hardware.creates, 1);
}

} // namespace
} // namespace quillmar::host
