/*
 * Takes one device key through its whole life, from missing to made, used and deleted, with the
 * module's key object talking to the host's channel over paired messenger ends. Requests cross to
 * the host's end, and completions return through the window's event queue, so the test's thread
 * has to process events while it waits for each task. Signatures are checked directly with
 * OpenSSL, independently of the code that made them.
 */
#include "keys/device_keys_channel.h"
#include "keys/file_key_storage_providers.h"

#include "crypto/device_key_exception.h"
#include "crypto/windows_device_keys.h"
#include "engine/binary_messenger.h"
#include "platform/unavailable_hello_signing_keys.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

namespace quillmar::host {
namespace {

// Verifies a standard-base64 DER ECDSA signature of the payload's SHA-256 against a standard-
// base64 SubjectPublicKeyInfo.
bool verifies(const QString &publicKey, const QString &payload, const QString &signature)
{
    const QByteArray spki = QByteArray::fromBase64(publicKey.toLatin1());
    const QByteArray der = QByteArray::fromBase64(signature.toLatin1());
    const QByteArray message = payload.toUtf8();
    // `d2i_PUBKEY` moves the pointer it is given past what it has read, so it gets a separate
    // cursor.
    const auto *cursor = reinterpret_cast<const unsigned char *>(spki.constData());
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &cursor, spki.size()),
                                                                    EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The null checks come first because a malformed key gives a null pointer. OpenSSL hashes the
    // message itself here, so it gets the payload and not a digest. The result is compared with 1
    // because errors can give negative values, which would otherwise count as true.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(der.constData()),
                            std::size_t(der.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            std::size_t(message.size()))
        == 1;
}

// The module's device keys talking to the host's channel over the engine, with this machine's
// key storage providers.
class DeviceKeysEndToEndTest : public ::testing::Test {
protected:
    DeviceKeysEndToEndTest() { engine::BinaryMessenger::pair(moduleEnd, hostEnd); }

    // Declared first, so it is set up before the channel and its providers and torn down after
    // them.
    test::TempHome home;
    engine::BinaryMessenger moduleEnd;
    engine::BinaryMessenger hostEnd;
    QObject window;
    DeviceKeysChannel channel{hostEnd,
                              [window = &window](std::function<void()> work) {
                                  return QMetaObject::invokeMethod(window, std::move(work), Qt::QueuedConnection);
                              },
                              std::make_shared<FileKeyStorageProviders>()};
    // `hello` and `clock` must stay ahead of `keys`, which is constructed with them.
    platform::UnavailableHelloSigningKeys hello;
    SystemClock clock;
    WindowsDeviceKeys keys{moduleEnd, hello, clock};
};

TEST_F(DeviceKeysEndToEndTest, TheModulesKeysLiveInTheHost)
{
    const QString deployment = QStringLiteral("0b5e3f52-1c59-4a4e-9d0f-6a3c2f1e7d11");
    EXPECT_EQ(test::runTask(keys.lookup(deployment, DeviceKeyKind::api)), std::nullopt);

    const DevicePublicKey made = test::runTask(keys.ensure(deployment, DeviceKeyKind::api));
    // A second ensure must return the existing key, not replace it.
    EXPECT_EQ(test::runTask(keys.ensure(deployment, DeviceKeyKind::api)), made);
    EXPECT_EQ(test::runTask(keys.lookup(deployment, DeviceKeyKind::api)), made);

    const QString payload = QStringLiteral("quillmar-mfa-response-v2\nchallenge\napprove");
    const QString signature = test::runTask(keys.sign(deployment, DeviceKeyKind::api, payload, std::nullopt));
    EXPECT_TRUE(verifies(made.publicKey, payload, signature));
    // Shows that the check above can fail: one added character must make the same signature
    // invalid.
    EXPECT_FALSE(verifies(made.publicKey, payload + QStringLiteral("!"), signature));

    test::runTask(keys.destroy(deployment, DeviceKeyKind::api));
    EXPECT_EQ(test::runTask(keys.lookup(deployment, DeviceKeyKind::api)), std::nullopt);
    // Reaching `ADD_FAILURE` means that signing returned normally. The failure kind is checked as
    // well, so the module must tell a missing key from a signing error.
    try {
        test::runTask(keys.sign(deployment, DeviceKeyKind::api, payload, std::nullopt));
        ADD_FAILURE() << "signed with a deleted key";
    } catch (const DeviceKeyException &failure) {
        EXPECT_EQ(failure.failure(), DeviceKeyFailure::keyMissing);
    }
}

} // namespace
} // namespace quillmar::host
