/*
 * Exercises file-backed device keys through EnsureDeviceKey, LookupDeviceKey, SignDigest and
 * DeleteDeviceKey, and inspects what they leave on disk. A test first ensures a key, then uses,
 * damages or deletes it inside a temporary home. For signatures, the public point from
 * EnsureDeviceKey and the output of SignDigest go to OpenSSL, so the store is not judged by its
 * own word. Other tests look at file names, access bits and contents.
 */
#include "keys/device_key_store.h"
#include "keys/file_key_storage_providers.h"

#include "support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace quillmar::host {
namespace {

const std::u16string kName = u"Quillmar.quillmar.api.d1";

// A path that cannot be examined yields 0, which fails both the 0700 and the 0600 comparison. The
// mask drops the file type bits.
unsigned accessBits(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

Bytes sha256(const std::string &text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest.data());
    return digest;
}

// Verifies a raw r ‖ s signature of a digest against the public point X ‖ Y with OpenSSL.
bool verifies(const Bytes &xy, const Bytes &digest, const Bytes &signature)
{
    // Both halves of the signature are read as 32 bytes below, so this check keeps those reads
    // inside the buffer.
    if (xy.size() != 64 || signature.size() != 64)
        return false;
    // The DER SubjectPublicKeyInfo of an uncompressed P-256 point.
    Bytes spki{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
               0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
    // The header can stay constant because the point is exactly 64 bytes long: 27 + 64 gives 91
    // bytes.
    spki.insert(spki.end(), xy.begin(), xy.end());
    // d2i_PUBKEY moves the pointer it is given, so it gets a separate one.
    const unsigned char *cursor = spki.data();
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &cursor, long(spki.size())),
                                                                    EVP_PKEY_free);
    const std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    // Once ECDSA_SIG_set0 succeeds, sig owns both numbers and frees them with itself. A point that
    // does not parse also ends here, as a null key.
    if (!key || !sig
        || ECDSA_SIG_set0(sig.get(), BN_bin2bn(signature.data(), 32, nullptr),
                          BN_bin2bn(signature.data() + 32, 32, nullptr))
            != 1)
        return false;
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer, which must live until the
    // verification has read it.
    unsigned char *der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                              EVP_PKEY_CTX_free);
    // EVP_PKEY_verify may return a negative value on an error, so only 1 counts as a match. The
    // digest goes in as it is, without being hashed again.
    const bool valid = derLength > 0 && context && EVP_PKEY_verify_init(context.get()) == 1
        && EVP_PKEY_verify(context.get(), der, std::size_t(derLength), digest.data(), digest.size()) == 1;
    OPENSSL_free(der);
    return valid;
}

// home is declared first, so it exists before providers is built and is destroyed after it.
class FileKeyStorageProvidersTest : public ::testing::Test {
protected:
    test::TempHome home;
    FileKeyStorageProviders providers;
};

TEST_F(FileKeyStorageProvidersTest, MakesASoftwareKeyWhoseSignaturesVerifyAgainstItsPoint)
{
    const KeyResult made = EnsureDeviceKey(providers, kName);
    ASSERT_TRUE(made.ok) << made.error;
    EXPECT_EQ(made.storage, "software");   // this machine has no TPM provider
    ASSERT_EQ(made.xy.size(), 64u);

    const Bytes digest = sha256("quillmar-mfa-response-v2");
    const SignResult signed_ = SignDigest(providers, kName, digest);
    ASSERT_TRUE(signed_.ok) << signed_.error;
    EXPECT_EQ(signed_.signature.size(), 64u);
    EXPECT_TRUE(verifies(made.xy, digest, signed_.signature));
    // Without a digest that must fail, a verifier that accepts everything would pass too.
    EXPECT_FALSE(verifies(made.xy, sha256("something else"), signed_.signature));

    const KeyResult found = LookupDeviceKey(providers, kName);
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.xy, made.xy);
    EXPECT_EQ(found.storage, "software");
}

TEST_F(FileKeyStorageProvidersTest, KeysPersistAcrossAReopen)
{
    const KeyResult made = EnsureDeviceKey(providers, kName);
    ASSERT_TRUE(made.ok) << made.error;

    // Shares no members with the first object, so it has to find the key through what was stored.
    FileKeyStorageProviders reopened;
    EXPECT_EQ(LookupDeviceKey(reopened, kName).xy, made.xy);
    EXPECT_EQ(EnsureDeviceKey(reopened, kName).xy, made.xy);   // found, not made anew
    const Bytes digest = sha256("payload");
    const SignResult signed_ = SignDigest(reopened, kName, digest);
    EXPECT_TRUE(verifies(made.xy, digest, signed_.signature));

    EXPECT_TRUE(LookupDeviceKey(reopened, u"Quillmar.quillmar.api.other").missing);
}

TEST_F(FileKeyStorageProvidersTest, DeleteTwiceLeavesNoKey)
{
    ASSERT_TRUE(EnsureDeviceKey(providers, kName).ok);

    EXPECT_TRUE(DeleteDeviceKey(providers, kName));
    // Deleting a key that is already gone counts as success, so a caller may repeat a delete.
    EXPECT_TRUE(DeleteDeviceKey(providers, kName));
    EXPECT_TRUE(LookupDeviceKey(providers, kName).missing);
    EXPECT_TRUE(SignDigest(providers, kName, sha256("payload")).missing);
    EXPECT_TRUE(QDir(providers.directory()).isEmpty());
}

TEST_F(FileKeyStorageProvidersTest, RefusesA20ByteDigest)
{
    ASSERT_TRUE(EnsureDeviceKey(providers, kName).ok);

    // Twenty bytes of value 1. The key exists, so missing must stay false and the length alone
    // causes the refusal.
    const SignResult result = SignDigest(providers, kName, Bytes(20, 1));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.missing);
    EXPECT_EQ(result.error, "digest must be 32 bytes");
}

TEST_F(FileKeyStorageProvidersTest, KeyFilesStayPrivateAndInsideTheKeyFolder)
{
    // Three names carry separators or parent steps that would leave the folder if used as a path;
    // the last is an ordinary one.
    const std::u16string names[] = {
        u"Quillmar.../../../outside",
        u"Quillmar./etc/passwd",
        u"Quillmar.a\\..\\..\\b",
        u"Quillmar.quillmar.api.d1",
    };
    for (const auto &name : names)
        ASSERT_TRUE(EnsureDeviceKey(providers, name).ok);

    // Resolved through any symbolic links, so that it compares equal to the canonicalPath() of
    // each file below.
    const QString folder = QFileInfo(providers.directory()).canonicalFilePath();
    EXPECT_EQ(accessBits(folder), 0700u);
    const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{64}\\.key$"));
    int files = 0;
    // Walks the whole home, hidden files included, so a key written beside the folder is found
    // too.
    QDirIterator everything(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (everything.hasNext()) {
        const QFileInfo file(everything.next());
        SCOPED_TRACE(file.filePath().toStdString());
        EXPECT_EQ(file.canonicalPath(), folder);
        EXPECT_TRUE(hashedName.match(file.fileName()).hasMatch());
        EXPECT_EQ(accessBits(file.filePath()), 0600u);
        ++files;
    }
    // Four names must give four files; a lower count means two names shared a file or one landed
    // outside the home.
    EXPECT_EQ(files, int(std::size(names)));
}

// Key file names are a stored format: a change of the naming would strand every stored key.
TEST_F(FileKeyStorageProvidersTest, AKeyIsStoredUnderTheHashOfItsName)
{
    ASSERT_TRUE(EnsureDeviceKey(providers, kName).ok);
    EXPECT_TRUE(QFileInfo::exists(
        home.filePath(QStringLiteral("data/Quillmar/device-keys/"
                                     "084f58bee9507f6a943f327a63d81ba3f1da84009421b32e11bc751eb718a22b.key"))));
}

TEST_F(FileKeyStorageProvidersTest, ADamagedKeyFileIsReportedAndNeverReplaced)
{
    ASSERT_TRUE(EnsureDeviceKey(providers, kName).ok);
    const QString path = providers.keyPath(kName);
    {
        // The inner scope closes the file, so the damaged content is on disk before the store
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a key");
    }

    EXPECT_EQ(LookupDeviceKey(providers, kName).error, "open 0x80090005");
    EXPECT_EQ(EnsureDeviceKey(providers, kName).error, "open 0x80090005");
    EXPECT_EQ(SignDigest(providers, kName, sha256("payload")).error, "open 0x80090005");
    // Reading the file back shows that EnsureDeviceKey did not cure the error by writing a new key
    // over it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a key"));
}

} // namespace
} // namespace quillmar::host
