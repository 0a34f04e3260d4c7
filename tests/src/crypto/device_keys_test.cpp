/*
 * Exercises device keys from the single stores up to the object that chooses between them.
 * TpmDeviceKeys talks to a host over a method channel and may have to wait for it to register,
 * HelloDeviceKeys uses Windows Hello, and WindowsDeviceKeys sends api keys to the host first and
 * mfa keys to Windows Hello alone. The fixture supplies the messenger, a clock moved by hand and a
 * fake Windows Hello, so waiting takes no real time and prompts, calls and created keys can be
 * counted. Failures are read through failureOf and signatures are checked with real verification
 * against the public key.
 */
#include "crypto/device_keys.h"
#include "crypto/hello_device_keys.h"
#include "crypto/signing_texts.h"
#include "crypto/tpm_device_keys.h"
#include "crypto/windows_device_keys.h"

#include "platform/unavailable_hello_signing_keys.h"
#include "support/fake_clock.h"
#include "support/fake_device_key_host.h"
#include "support/fake_hello_signing_keys.h"
#include "support/p256_test_key.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace quillmar {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using platform::HelloError;
using platform::HelloErrorKind;
using test::runTask;

const QString deployment = QStringLiteral("d1");
// The aliases are written out instead of computed, so that a change in deviceKeyAlias shows as a
// failure: a key stored under the old alias would no longer be found.
const QString apiAlias = QStringLiteral("quillmar.api.d1");
const QString mfaAlias = QStringLiteral("quillmar.mfa.d1");

// Runs the expression's task and hands back the DeviceKeyException it fails with.
template<typename T>
DeviceKeyException failureOf(QCoro::Task<T> task)
{
    // Another type of exception passes through and fails the test by itself, so a
    // std::invalid_argument is not mistaken for a key failure.
    try {
        runTask(std::move(task));
    } catch (const DeviceKeyException &error) {
        return error;
    }
    // ADD_FAILURE only records the failure and goes on, so a placeholder has to be returned. Its
    // platform kind may match what the caller expects, but the test has failed by then.
    ADD_FAILURE() << "no DeviceKeyException";
    return DeviceKeyException(DeviceKeyFailure::platform, QStringLiteral("none"));
}

// Takes the payload as text and hands over its UTF-8 bytes, the form in which the signing side has
// to hash it. The signature is expected in DER, Base64-coded.
bool verifies(const QString &spkiBase64, const QString &payload, const QString &signatureBase64)
{
    return test::verifySha256Signature(QByteArray::fromBase64(spkiBase64.toLatin1()), payload.toUtf8(),
                                       QByteArray::fromBase64(signatureBase64.toLatin1()));
}

// A retry wait that moves the clock instead of sleeping; the hook lets a test act in between.
struct FakeDelay {
    test::FakeClock &clock;
    int waits = 0;
    std::function<void()> afterWait{};

    // The returned function keeps a pointer to this object, so the FakeDelay must outlive the keys
    // that use it.
    TpmDeviceKeys::RetryDelay delay()
    {
        return [this](std::chrono::milliseconds interval) -> QCoro::Task<> {
            ++waits;
            // The clock moves before the hook runs, so the hook sees the time at the end of the
            // wait. The hook may destroy the keys that are waiting, which is why nothing is read
            // after it.
            clock.advance(interval.count());
            if (afterWait)
                afterWait();
            co_return;
        };
    }
};

class DeviceKeysTest : public ::testing::Test {
protected:
    engine::BinaryMessenger messenger;
    test::FakeClock clock;
    // Refers to the clock declared above. The keys and hosts are locals of each test, so they are
    // gone before these members are.
    FakeDelay wait{clock};
    test::FakeHelloSigningKeys hello;
};

TEST(DeviceKeyNames, AliasAndExceptionText)
{
    EXPECT_EQ(deviceKeyAlias(deployment, DeviceKeyKind::api), apiAlias);
    EXPECT_EQ(deviceKeyAlias(deployment, DeviceKeyKind::mfa), mfaAlias);
    EXPECT_EQ(DeviceKeyException(DeviceKeyFailure::platform, QStringLiteral("x")).toString(),
              QStringLiteral("DeviceKeyException(platform: x)"));
    // The temporary exception lives until the comparison is done, so the pointer from what() is
    // still valid there.
    EXPECT_STREQ(DeviceKeyException(DeviceKeyFailure::keyInvalidated, QStringLiteral("gone")).what(),
                 "DeviceKeyException(keyInvalidated: gone)");
}

TEST_F(DeviceKeysTest, LookupWaitsForAHostThatRegistersLate)
{
    // The second argument leaves the host off the channel until registerChannel is called.
    test::FakeDeviceKeyHost host(messenger, false);
    host.addKey(apiAlias);
    const QDateTime start = clock.now();
    // The hook registers the host once a full second has passed. With waits of 50 ms that is the
    // 20th wait, and the next attempt finds the host, which gives the count of 20 below.
    wait.afterWait = [&] {
        if (start.msecsTo(clock.now()) >= 1000)
            host.registerChannel();
    };
    TpmDeviceKeys tpm(messenger, clock, wait.delay());

    const auto key = runTask(tpm.lookup(apiAlias));

    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->publicKey, host.spkiBase64(apiAlias));
    EXPECT_EQ(wait.waits, 20);
}

TEST_F(DeviceKeysTest, LookupAndEnsureGiveUpAfterThreeSecondsWithoutAHost)
{
    TpmDeviceKeys tpm(messenger, clock, wait.delay());
    for (const bool ensure : {false, true}) {
        SCOPED_TRACE(ensure ? "ensure" : "lookup");
        const QDateTime start = clock.now();
        // The counter belongs to the fixture and would otherwise carry the 61 waits of the first
        // round into the second. The clock also runs on, hence the new start for each round.
        wait.waits = 0;
        const auto error = ensure ? failureOf(tpm.ensure(apiAlias)) : failureOf(tpm.lookup(apiAlias));
        EXPECT_EQ(error.failure(), DeviceKeyFailure::platform);
        EXPECT_EQ(error.message(), QStringLiteral("device key channel not available"));
        EXPECT_EQ(start.msecsTo(clock.now()), 3050);   // the attempt at exactly 3 s still counts
        // Attempts fall at 0, 50 and so on up to 3000 ms, which makes 61, each followed by a wait
        // of 50 ms; the last wait takes the clock to 3050.
        EXPECT_EQ(wait.waits, 61);
    }
}

TEST_F(DeviceKeysTest, ALookupWaitingForTheChannelEndsWhenItsKeysGo)
{
    // Held by pointer so that the hook can destroy it in the middle of a lookup.
    auto tpm = std::make_unique<TpmDeviceKeys>(messenger, clock, wait.delay());
    wait.afterWait = [&] { tpm.reset(); };   // the services are disposed while the host is not there yet

    // The fake delay finishes without suspending, so tpm may already be gone when this call
    // returns. The task is an object of its own and can still be run for its failure.
    auto looking = tpm->lookup(apiAlias);
    const auto error = failureOf(std::move(looking));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::platform);
    // A single wait shows that the lookup noticed the loss straight after it and did not try again
    // on destroyed keys.
    EXPECT_EQ(wait.waits, 1);
}

TEST_F(DeviceKeysTest, SignAndDestroyDoNotWaitForTheChannel)
{
    TpmDeviceKeys tpm(messenger, clock, wait.delay());
    // Signing fails at once, with the same text a lookup gives after its three seconds.
    const auto error = failureOf(tpm.sign(apiAlias, QStringLiteral("payload")));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::platform);
    EXPECT_EQ(error.message(), QStringLiteral("device key channel not available"));
    // Destroying without a host counts as done, so clearing up does not fail because the channel
    // is absent.
    EXPECT_NO_THROW(runTask(tpm.destroy(apiAlias)));
    EXPECT_EQ(wait.waits, 0);
}

TEST_F(DeviceKeysTest, SignsTheSha256OfThePayloadInDer)
{
    test::FakeDeviceKeyHost host(messenger);
    host.addKey(apiAlias);
    TpmDeviceKeys tpm(messenger, clock, wait.delay());
    // The last line holds characters outside ASCII, so a signature over any encoding other than
    // UTF-8 would not verify.
    const QString payload = QStringLiteral("quillmar-device-request-v1\nPOST\n/p\n1\nK\nN\n1\nH · ü");

    const QString signature = runTask(tpm.sign(apiAlias, payload));

    EXPECT_TRUE(verifies(host.spkiBase64(apiAlias), payload, signature));
    // One more character must break the signature; without this check a verifier that accepts
    // everything would pass.
    EXPECT_FALSE(verifies(host.spkiBase64(apiAlias), payload + u'x', signature));
}

// The host answers each case's reply to every call.
TEST_F(DeviceKeysTest, BadHostRepliesFailAsPlatformFaults)
{
    using Reply = std::function<void(const engine::MethodResult &)>;
    const struct {
        const char *name;
        // Chooses the call under test: sign when true, lookup when false.
        bool sign;
        Reply reply;
        // Of the error codes here only key_missing becomes keyMissing; the others, like malformed
        // replies, end as platform.
        DeviceKeyFailure failure;
        // Null where only the kind of failure is checked. A lookup puts the host's error code
        // before its text, as in "key_failed: create failed: 0x80090016", while sign passes on the
        // text alone.
        const char *message;
    } cases[] = {
        {"key error", false, [](auto &r) { r.error("key_failed", "create failed: 0x80090016"); },
         DeviceKeyFailure::platform, "key_failed: create failed: 0x80090016"},
        {"key reply without a point", false, [](auto &r) { r.success(EncodableMap{{"storage", "software"}}); },
         DeviceKeyFailure::platform, nullptr},
        {"key reply that is no map", false, [](auto &r) { r.success("xy"); }, DeviceKeyFailure::platform, nullptr},
        {"not implemented", false, [](auto &r) { r.notImplemented(); }, DeviceKeyFailure::platform, nullptr},
        {"short signature", true, [](auto &r) { r.success(QByteArray(63, '\1')); }, DeviceKeyFailure::platform,
         "bad signature length 63"},
        {"no signature", true, [](auto &r) { r.success(); }, DeviceKeyFailure::platform, "bad signature length null"},
        {"missing key", true, [](auto &r) { r.error("key_missing", "no key"); }, DeviceKeyFailure::keyMissing,
         "no key"},
        {"signing failed", true, [](auto &r) { r.error("sign_failed", "digest must be 32 bytes"); },
         DeviceKeyFailure::platform, "digest must be 32 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine::MethodChannel host(messenger, TpmDeviceKeys::channelName);
        // The handler refers to the case and to nothing that outlives the round, so each round
        // sets up its own channel and keys.
        host.setMethodCallHandler([&](const engine::MethodCall &, const engine::MethodResult &result) { c.reply(result); });
        TpmDeviceKeys tpm(messenger, clock, wait.delay());

        const auto error = c.sign ? failureOf(tpm.sign(apiAlias, QStringLiteral("p"))) : failureOf(tpm.lookup(apiAlias));
        EXPECT_EQ(error.failure(), c.failure);
        if (c.message) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST_F(DeviceKeysTest, APointOfTheWrongLengthIsAnArgumentFault)
{
    engine::MethodChannel host(messenger, TpmDeviceKeys::channelName);
    host.setMethodCallHandler([](const engine::MethodCall &, const engine::MethodResult &result) {
        // The host has to send x and y alone, 64 bytes. With 65 the reply has the right shape but
        // a wrong value, and the std::invalid_argument comes through as it is instead of becoming
        // a DeviceKeyException.
        result.success(EncodableMap{{"xy", QByteArray(65, '\4')}});
    });
    TpmDeviceKeys tpm(messenger, clock, wait.delay());
    EXPECT_THROW(runTask(tpm.ensure(apiAlias)), std::invalid_argument);
}

TEST_F(DeviceKeysTest, ApiKeysLiveInTheHostAndAreMadeOnce)
{
    test::FakeDeviceKeyHost host(messenger);
    WindowsDeviceKeys keys(messenger, hello, clock, wait.delay());

    // An absent key is an empty result, not a failure, and the lookup does not create one.
    EXPECT_EQ(runTask(keys.lookup(deployment, DeviceKeyKind::api)), std::nullopt);
    const DevicePublicKey made = runTask(keys.ensure(deployment, DeviceKeyKind::api));
    const DevicePublicKey found = runTask(keys.ensure(deployment, DeviceKeyKind::api));

    EXPECT_EQ(made.publicKey, host.spkiBase64(apiAlias));
    EXPECT_EQ(made.keyId, Signing::keyIdFromSpkiBase64(made.publicKey));
    EXPECT_EQ(found, made);
    // The first entry is the plain lookup. The first ensure looks again, finds nothing and
    // creates; the second finds the key and stops after its lookup, so the host is asked to create
    // only once.
    EXPECT_EQ(host.calls, QStringList({"lookup " + apiAlias, "lookup " + apiAlias, "ensure " + apiAlias,
                                       "lookup " + apiAlias}));
    EXPECT_EQ(hello.createCount, 0);
}

TEST_F(DeviceKeysTest, ApiOperationsFallBackToAWindowsHelloKeyOfTheSameAlias)
{
    test::FakeDeviceKeyHost host(messenger);
    hello.addKey(apiAlias);
    WindowsDeviceKeys keys(messenger, hello, clock, wait.delay());

    const auto key = runTask(keys.lookup(deployment, DeviceKeyKind::api));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->publicKey, hello.spkiBase64(apiAlias));
    // The key in Windows Hello counts as existing, so ensure returns it and makes no second one in
    // the host; otherwise the deployment would change its public key.
    EXPECT_EQ(runTask(keys.ensure(deployment, DeviceKeyKind::api)), *key);
    EXPECT_FALSE(host.hasKey(apiAlias));

    const QString payload = QStringLiteral("payload");
    // The host has no key under this alias, so the signature comes from Windows Hello and the last
    // argument becomes the text of its prompt.
    const QString signature = runTask(keys.sign(deployment, DeviceKeyKind::api, payload, QStringLiteral("Approve")));
    EXPECT_TRUE(verifies(hello.spkiBase64(apiAlias), payload, signature));
    EXPECT_EQ(hello.prompts, QStringList{QStringLiteral("Approve")});

    // An api key may be in either store, so destroy goes to both of them.
    runTask(keys.destroy(deployment, DeviceKeyKind::api));
    EXPECT_FALSE(hello.hasKey(apiAlias));
    EXPECT_TRUE(host.calls.contains("delete " + apiAlias));
}

TEST_F(DeviceKeysTest, ApiSignatureWithoutAnyKeyIsKeyMissing)
{
    test::FakeDeviceKeyHost host(messenger);
    WindowsDeviceKeys keys(messenger, hello, clock, wait.delay());
    // Neither store has the key, and the fallback leaves the failure at keyMissing.
    EXPECT_EQ(failureOf(keys.sign(deployment, DeviceKeyKind::api, QStringLiteral("p"), std::nullopt)).failure(),
              DeviceKeyFailure::keyMissing);
}

TEST_F(DeviceKeysTest, HostFailuresOtherThanAMissingKeyDoNotFallBack)
{
    test::FakeDeviceKeyHost host(messenger);
    host.addKey(apiAlias);
    // Both stores hold the key, so falling back would give a valid signature and a prompt. The
    // host's error must come out instead: only a missing key may lead on to Windows Hello.
    host.failures.insert(QStringLiteral("sign"), {QStringLiteral("sign_failed"), QStringLiteral("tpm busy"), {}});
    hello.addKey(apiAlias);
    WindowsDeviceKeys keys(messenger, hello, clock, wait.delay());

    const auto error = failureOf(keys.sign(deployment, DeviceKeyKind::api, QStringLiteral("p"), std::nullopt));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::platform);
    EXPECT_EQ(error.message(), QStringLiteral("tpm busy"));
    // No prompt means that Windows Hello was not asked to sign.
    EXPECT_TRUE(hello.prompts.isEmpty());
}

TEST_F(DeviceKeysTest, MfaKeysLiveInWindowsHelloOnly)
{
    test::FakeDeviceKeyHost host(messenger);
    WindowsDeviceKeys keys(messenger, hello, clock, wait.delay());

    // Before the first ensure there is no mfa key, which makes it unusable without raising a
    // failure.
    EXPECT_FALSE(runTask(keys.isUsable(deployment, DeviceKeyKind::mfa)));
    const DevicePublicKey made = runTask(keys.ensure(deployment, DeviceKeyKind::mfa));
    // The second ensure returns the existing key, which the create count of 1 confirms.
    EXPECT_EQ(runTask(keys.ensure(deployment, DeviceKeyKind::mfa)), made);
    EXPECT_EQ(hello.createCount, 1);
    EXPECT_EQ(made.publicKey, hello.spkiBase64(mfaAlias));
    EXPECT_TRUE(runTask(keys.isUsable(deployment, DeviceKeyKind::mfa)));

    const QString signature =
        runTask(keys.sign(deployment, DeviceKeyKind::mfa, QStringLiteral("answer"), QStringLiteral("Sign out that phone")));
    EXPECT_TRUE(verifies(made.publicKey, QStringLiteral("answer"), signature));
    EXPECT_EQ(hello.prompts, QStringList{QStringLiteral("Sign out that phone")});

    // An invalidated key makes isUsable false, although it was true just above; destroy must still
    // be able to remove it.
    hello.invalidate(mfaAlias);
    EXPECT_FALSE(runTask(keys.isUsable(deployment, DeviceKeyKind::mfa)));

    runTask(keys.destroy(deployment, DeviceKeyKind::mfa));
    EXPECT_FALSE(hello.hasKey(mfaAlias));
    // The host was there throughout, so an empty call list proves that none of these mfa
    // operations asked it.
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(DeviceKeysTest, WindowsHelloFailuresAreClassified)
{
    HelloDeviceKeys keys(hello);
    // Signing needs an existing key, or the failure would be a missing key and not the error set
    // below.
    hello.addKey(mfaAlias);

    hello.signError = HelloError{HelloErrorKind::userCancelled, QStringLiteral("cancelled")};
    auto error = failureOf(keys.sign(deployment, DeviceKeyKind::mfa, QStringLiteral("p"), QStringLiteral("r")));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::userCancelled);
    EXPECT_EQ(error.message(), QStringLiteral("cancelled"));

    // With neither a telling kind nor a text, the failure is platform and the message is the
    // fallback for signing.
    hello.signError = HelloError{HelloErrorKind::other, std::nullopt};
    error = failureOf(keys.sign(deployment, DeviceKeyKind::mfa, QStringLiteral("p"), QStringLiteral("r")));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::platform);
    EXPECT_EQ(error.message(), QStringLiteral("signing returned no signature"));

    hello.createError = HelloError{HelloErrorKind::notEnrolled, std::nullopt};
    // Deployment d2 has no key yet, so ensure has to create one and meets createError; for d1 it
    // would find the key added above.
    error = failureOf(keys.ensure(QStringLiteral("d2"), DeviceKeyKind::mfa));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::unavailable);
    EXPECT_EQ(error.message(), QStringLiteral("key creation returned no public key"));

    // Here the plug-in throws instead of returning an error. Lookup turns that into no key and
    // destroy ignores it, while sign reports it as a platform failure with the exception's text.
    hello.throwFromPlugin = true;
    EXPECT_EQ(runTask(keys.lookup(deployment, DeviceKeyKind::mfa)), std::nullopt);
    error = failureOf(keys.sign(deployment, DeviceKeyKind::mfa, QStringLiteral("p"), QStringLiteral("r")));
    EXPECT_EQ(error.failure(), DeviceKeyFailure::platform);
    EXPECT_EQ(error.message(), QStringLiteral("plug-in failed"));
    EXPECT_NO_THROW(runTask(keys.destroy(deployment, DeviceKeyKind::mfa)));
}

TEST(HelloDeviceKeysClassify, FirstMatchWins)
{
    const struct {
        // A specific kind decides before the text is read: userCancelled stays so even with the
        // message "invalidated". For the kind other the text decides, by "-25293" or by
        // "invalidated" in any letter case; what is left is platform.
        std::optional<HelloErrorKind> kind;
        const char *message;
        DeviceKeyFailure failure;
    } cases[] = {
        {HelloErrorKind::keyInvalidated, nullptr, DeviceKeyFailure::keyInvalidated},
        {HelloErrorKind::userCancelled, "invalidated", DeviceKeyFailure::userCancelled},
        {HelloErrorKind::systemCancelled, nullptr, DeviceKeyFailure::userCancelled},
        {HelloErrorKind::keyNotFound, nullptr, DeviceKeyFailure::keyMissing},
        {HelloErrorKind::verificationNotAvailable, nullptr, DeviceKeyFailure::unavailable},
        {HelloErrorKind::notEnrolled, nullptr, DeviceKeyFailure::unavailable},
        {HelloErrorKind::notSupported, nullptr, DeviceKeyFailure::unavailable},
        {HelloErrorKind::lockedOut, nullptr, DeviceKeyFailure::unavailable},
        {HelloErrorKind::lockedOutPermanently, nullptr, DeviceKeyFailure::unavailable},
        {HelloErrorKind::securityUpdateRequired, nullptr, DeviceKeyFailure::unavailable},
        {HelloErrorKind::other, "OSStatus -25293", DeviceKeyFailure::keyInvalidated},
        {HelloErrorKind::other, "Key was INVALIDATED", DeviceKeyFailure::keyInvalidated},
        {std::nullopt, "something else", DeviceKeyFailure::platform},
        {std::nullopt, nullptr, DeviceKeyFailure::platform},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "(no message)");
        // A null pointer becomes an absent message, which is not the same as an empty one.
        const auto message = c.message ? std::optional(QString::fromUtf8(c.message)) : std::nullopt;
        EXPECT_EQ(HelloDeviceKeys::classify(c.kind, message), c.failure);
    }
}

// On this machine Windows Hello is absent: an api signature without a host key is still a
// missing key (which the server client reports as not enrolled), not an unavailable feature.
TEST_F(DeviceKeysTest, WithoutWindowsHelloAMissingHostKeyStaysMissing)
{
    test::FakeDeviceKeyHost host(messenger);
    platform::UnavailableHelloSigningKeys absent;
    // No retry delay is passed in here, but the host is registered already, so the lookups have no
    // reason to wait.
    const auto keys = createPlatformDeviceKeys(messenger, absent, clock);

    EXPECT_EQ(failureOf(keys->sign(deployment, DeviceKeyKind::api, QStringLiteral("p"), std::nullopt)).failure(),
              DeviceKeyFailure::keyMissing);
    // An mfa key has no second store, so the absence of Windows Hello is itself the reason
    // reported.
    EXPECT_EQ(failureOf(keys->ensure(deployment, DeviceKeyKind::mfa)).failure(), DeviceKeyFailure::unavailable);
    EXPECT_FALSE(runTask(keys->isUsable(deployment, DeviceKeyKind::mfa)));
}

} // namespace
} // namespace quillmar
