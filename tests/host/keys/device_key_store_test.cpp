/*
 * Checks how device keys are looked up, created, used for signing and deleted over two key storage
 * providers, the TPM's first and the software one second. A fake stands in for both: tests choose
 * the status a step answers and the keys a provider holds, call one function, then compare its
 * result and what the fake still holds. Results separate a key that is absent (missing, with an
 * empty error) from a step that failed (an error with its status). The tables reuse one fake over
 * their rounds, so a round must reset what the one before it changed.
 */
#include "fake_key_storage_providers.h"

#include "keys/device_key_store.h"
#include "keys/format_status.h"

#include <gtest/gtest.h>

namespace quillmar::host {
namespace {

using test::FakeKeyStorageProviders;
using test::p256PublicBlob;

const std::u16string kName = u"Quillmar.quillmar.api.d1";
// The statuses that mean the key does not exist, as opposed to a provider that failed.
const KeyStatus kNotFoundStatuses[] = {kStatusBadKeyset, kStatusFileNotFound, kStatusNoKey};

// The blob starts with 8 bytes, a 4-byte magic and a 4-byte coordinate length, before X and Y of
// 32 bytes each, so 64 of its 72 bytes remain.
Bytes xyOf(const Bytes &blob)
{
    return Bytes(blob.begin() + 8, blob.end());
}

TEST(FormatStatus, WritesTheStatusAsEightUpperCaseDigitsOfItsUnsigned32Bits)
{
    const struct {
        KeyStatus status;
        const char *text;
    } cases[] = {
        {static_cast<KeyStatus>(0x80090016u), "open 0x80090016"},
        {0x7E, "open 0x0000007E"},
        {0, "open 0x00000000"},
        {-2147024891, "open 0x80070005"},   // a negative HRESULT must not print sign-extended
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatStatus("open", c.status), c.text);
    }
    // The step's text is used as given, so with a leading space several failures can be joined
    // into one line.
    EXPECT_EQ(FormatStatus(" create", kStatusExists), " create 0x8009000F");
}

// Every test ends with each handle it opened freed exactly once.
class DeviceKeyStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The open count alone need not show a handle freed twice, hence the second count.
        EXPECT_EQ(providers.openHandles(), 0) << "a handle was left open";
        EXPECT_EQ(providers.badFrees(), 0) << "a handle was freed twice or never opened";
    }

    FakeKeyStorageProviders providers;
};

TEST_F(DeviceKeyStoreTest, LookupAnswersThePointAndWhereTheKeyIsHeld)
{
    // The two keys differ, so the point in the result tells which provider answered.
    providers.hardware.blob = p256PublicBlob(0xA1, 0xA2);
    providers.software.blob = p256PublicBlob(0xB1, 0xB2);
    const struct {
        const char *name;
        bool inHardware;
        bool inSoftware;
        KeyStatus hardwareOpen;
        const char *storage;
        Bytes xy;
    } cases[] = {
        {"only in the TPM", true, false, kStatusSuccess, "hardware", xyOf(providers.hardware.blob)},
        {"in both: the TPM wins", true, true, kStatusSuccess, "hardware", xyOf(providers.hardware.blob)},
        {"only in software, the TPM tried first", false, true, kStatusSuccess, "software", xyOf(providers.software.blob)},
        {"no TPM provider", false, true, kStatusDeviceNotReady, "software", xyOf(providers.software.blob)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        providers.hardware.keys = c.inHardware ? std::set{kName} : std::set<std::u16string>{};
        providers.software.keys = c.inSoftware ? std::set{kName} : std::set<std::u16string>{};
        providers.hardware.open = c.hardwareOpen;

        const KeyResult result = LookupDeviceKey(providers, kName);
        EXPECT_TRUE(result.ok);
        EXPECT_FALSE(result.missing);
        EXPECT_EQ(result.xy, c.xy);
        EXPECT_EQ(result.storage, c.storage);
        EXPECT_EQ(result.error, "");
    }
}

TEST_F(DeviceKeyStoreTest, LookupFollowsTheLastProvidersStatus)
{
    // The software provider is asked last and its answer decides. In the row where the TPM fails,
    // 0x80090020 is dropped and the key counts as missing because software answered bad keyset.
    // Where software itself cannot be opened, nothing is known about a key there, so missing stays
    // false.
    const struct {
        const char *name;
        KeyStatus hardwareOpen;
        KeyStatus hardwareMissing;
        KeyStatus softwareOpen;
        KeyStatus softwareMissing;
        bool missing;
        const char *error;
    } cases[] = {
        {"bad keyset", kStatusSuccess, kStatusBadKeyset, kStatusSuccess, kStatusBadKeyset, true, ""},
        {"file not found", kStatusSuccess, kStatusFileNotFound, kStatusSuccess, kStatusFileNotFound, true, ""},
        {"no key", kStatusSuccess, kStatusNoKey, kStatusSuccess, kStatusNoKey, true, ""},
        {"no TPM, not in software", kStatusDeviceNotReady, kStatusBadKeyset, kStatusSuccess, kStatusNoKey, true, ""},
        {"TPM fails, not in software", kStatusSuccess, kStatusFailed, kStatusSuccess, kStatusBadKeyset, true, ""},
        {"not in the TPM, software unopenable", kStatusSuccess, kStatusBadKeyset, kStatusProviderMissing,
         kStatusBadKeyset, false, "open 0x8009001E"},
        {"software fails to open the key", kStatusSuccess, kStatusBadKeyset, kStatusSuccess, kStatusBadData, false,
         "open 0x80090005"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No key is stored in this test, so keyMissing is what opening the key answers.
        providers.hardware.open = c.hardwareOpen;
        providers.hardware.keyMissing = c.hardwareMissing;
        providers.software.open = c.softwareOpen;
        providers.software.keyMissing = c.softwareMissing;

        const KeyResult result = LookupDeviceKey(providers, kName);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.missing, c.missing);
        EXPECT_TRUE(result.xy.empty());
        EXPECT_EQ(result.storage, "");
        EXPECT_EQ(result.error, c.error);
    }
}

TEST_F(DeviceKeyStoreTest, ExportFailuresKeepTheStorage)
{
    Bytes wrongMagic = p256PublicBlob(1, 2);
    wrongMagic[3] = '3';   // "ECS3": a P-384 key
    Bytes wrongLength = p256PublicBlob(1, 2);
    // Byte 4 is the low byte of the coordinate length, 32 for P-256. The blob keeps its 72 bytes,
    // so a check of size and magic alone would let it through.
    wrongLength[4] = 48;
    Bytes shortBlob = p256PublicBlob(1, 2);
    shortBlob.pop_back();

    // An export takes two calls, a size query and the export itself, and a failure of either is
    // reported as export with its status.
    const struct {
        const char *name;
        KeyStatus exportSize;
        KeyStatus exportBlob;
        Bytes blob;
        const char *error;
    } cases[] = {
        {"size query fails", kStatusNotSupported, kStatusSuccess, p256PublicBlob(1, 2), "export 0x80090029"},
        {"export fails", kStatusSuccess, kStatusBufferTooSmall, p256PublicBlob(1, 2), "export 0x80090028"},
        {"71 bytes", kStatusSuccess, kStatusSuccess, shortBlob, "export: not a P-256 key"},
        {"wrong magic", kStatusSuccess, kStatusSuccess, wrongMagic, "export: not a P-256 key"},
        {"coordinates of 48 bytes", kStatusSuccess, kStatusSuccess, wrongLength, "export: not a P-256 key"},
    };
    providers.software.keys = {kName};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        providers.software.exportSize = c.exportSize;
        providers.software.exportBlob = c.exportBlob;
        providers.software.blob = c.blob;

        const KeyResult result = LookupDeviceKey(providers, kName);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.missing);
        EXPECT_TRUE(result.xy.empty());
        // The key was opened, so its storage is known even though its point is not.
        EXPECT_EQ(result.storage, "software");
        EXPECT_EQ(result.error, c.error);
    }
}

TEST_F(DeviceKeyStoreTest, EnsureAnswersAnExistingKeyAndCreatesNothing)
{
    providers.software.keys = {kName};

    // The lookup comes first and a key in software is enough: no second one is made in the TPM.
    const KeyResult result = EnsureDeviceKey(providers, kName);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.storage, "software");
    EXPECT_EQ(result.xy, xyOf(providers.software.blob));
    EXPECT_EQ(providers.hardware.creates + providers.software.creates, 0);
}

TEST_F(DeviceKeyStoreTest, EnsureCreatesASigningOnlyKeyInTheTpmFirst)
{
    // Neither provider holds a key yet, so the lookup ends in missing, which must not remain set
    // in the result of the creation.
    const KeyResult result = EnsureDeviceKey(providers, kName);

    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.missing);
    EXPECT_EQ(result.storage, "hardware");
    EXPECT_EQ(result.xy, xyOf(providers.hardware.blob));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(providers.hardware.keys, std::set{kName});
    EXPECT_TRUE(providers.software.keys.empty());
    // Compared as a whole list, so a property left out, added or set in another order fails the
    // test.
    const std::vector<std::pair<std::u16string, std::uint32_t>> properties{{u"Key Usage", 2}, {u"Export Policy", 0}};
    EXPECT_EQ(providers.properties(), properties);
}

TEST_F(DeviceKeyStoreTest, EnsureFallsBackToSoftwareAndLeavesNoHalfMadeKey)
{
    const struct {
        const char *name;
        KeyStatus hardwareOpen;
        KeyStatus hardwareCreate;
        KeyStatus hardwareFinalize;
        KeyStatus hardwareRemove;   // deleting the unfinished key
    } cases[] = {
        {"no TPM provider", kStatusDeviceNotReady, kStatusSuccess, kStatusSuccess, kStatusSuccess},
        {"TPM refuses the creation", kStatusSuccess, kStatusNotSupported, kStatusSuccess, kStatusSuccess},
        {"TPM cannot finalise", kStatusSuccess, kStatusSuccess, kStatusDeviceNotReady, kStatusSuccess},
        {"nor delete the unfinished key", kStatusSuccess, kStatusSuccess, kStatusDeviceNotReady, kStatusFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before created a key here. Left in place, the lookup would find it and the
        // creation under test would not run.
        providers.software.keys.clear();
        providers.hardware.open = c.hardwareOpen;
        providers.hardware.create = c.hardwareCreate;
        providers.hardware.finalize = c.hardwareFinalize;
        providers.hardware.remove = c.hardwareRemove;

        const KeyResult result = EnsureDeviceKey(providers, kName);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.storage, "software");
        EXPECT_EQ(result.xy, xyOf(providers.software.blob));
        EXPECT_EQ(result.error, "");
        // This holds in the last row too, where deleting the unfinished key fails.
        EXPECT_TRUE(providers.hardware.keys.empty());
        EXPECT_EQ(providers.software.keys, std::set{kName});
        // Checked here as well as in TearDown, so that a leak is reported under its case.
        EXPECT_EQ(providers.openHandles(), 0);
    }
}

TEST_F(DeviceKeyStoreTest, EnsureListsTheFailureOfEachProvider)
{
    // The error lists the TPM's failure and then software's. A provider that cannot be opened
    // appears as provider, a key that cannot be created or finalised as create or finalize: the
    // first row gives provider 0x80090030 followed by create 0x8009000F.
    const struct {
        const char *name;
        FakeKeyStorageProviders::Provider hardware;
        FakeKeyStorageProviders::Provider software;
        const char *error;
    } cases[] = {
        {"no TPM, software refuses", {.open = kStatusDeviceNotReady}, {.create = kStatusExists},
         "create failed: provider 0x80090030 create 0x8009000F"},
        {"TPM refuses, software cannot finalise", {.create = kStatusNotSupported}, {.finalize = kStatusFailed},
         "create failed: create 0x80090029 finalize 0x80090020"},
        {"TPM cannot finalise, software refuses", {.finalize = kStatusDeviceNotReady}, {.create = kStatusNotSupported},
         "create failed: finalize 0x80090030 create 0x80090029"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a whole Provider puts the fields a row does not name back to their defaults,
        // stored keys included.
        providers.hardware = c.hardware;
        providers.software = c.software;

        const KeyResult result = EnsureDeviceKey(providers, kName);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.missing);
        EXPECT_TRUE(result.xy.empty());
        EXPECT_EQ(result.storage, "");
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(providers.hardware.keys.empty());
        EXPECT_TRUE(providers.software.keys.empty());
    }
}

TEST_F(DeviceKeyStoreTest, EnsureReportsTheStepThatFailed)
{
    // A lookup that fails with a status other than not found stops the call, since a key may be
    // there and a second one must not be made. A key that was made but cannot be exported is kept:
    // the result names its storage, and a later lookup finds it.
    const struct {
        const char *name;
        FakeKeyStorageProviders::Provider hardware;
        FakeKeyStorageProviders::Provider software;
        const char *error;
        const char *storage;
        int creates;
        std::set<std::u16string> hardwareKeys;   // what a later lookup finds
    } cases[] = {
        {"a lookup fails: nothing is made", {}, {.keyMissing = kStatusFailed}, "open 0x80090020", "", 0, {}},
        {"the key made cannot be exported", {.exportSize = kStatusNotSupported}, {}, "export 0x80090029", "hardware",
         1, {kName}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        providers.hardware = c.hardware;
        providers.software = c.software;

        const KeyResult result = EnsureDeviceKey(providers, kName);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.missing);
        EXPECT_EQ(result.storage, c.storage);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(providers.hardware.creates + providers.software.creates, c.creates);
        EXPECT_EQ(providers.hardware.keys, c.hardwareKeys);
    }
}

TEST_F(DeviceKeyStoreTest, SignRefusesADigestThatIsNot32BytesWithoutOpeningAnything)
{
    // The key exists, so the refusal comes from the digest's size alone.
    providers.hardware.keys = {kName};
    for (const std::size_t size : {0, 20, 31, 33}) {
        SCOPED_TRACE(size);
        const SignResult result = SignDigest(providers, kName, Bytes(size, 7));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.missing);
        EXPECT_TRUE(result.signature.empty());
        EXPECT_EQ(result.error, "digest must be 32 bytes");
    }
    EXPECT_EQ(providers.providerOpens(), 0);
}

TEST_F(DeviceKeyStoreTest, SignWithAKeyOnlyInSoftwareKeepsExactlyTheWrittenBytes)
{
    providers.software.keys = {kName};
    providers.software.signatureSizeAnswer = 72;   // a size query may answer more than is written

    const SignResult result = SignDigest(providers, kName, Bytes(32, 7));
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.missing);
    // The buffer sized by the query must be cut to the length that signing reports, or stray bytes
    // would follow the signature.
    EXPECT_EQ(result.signature, providers.software.signature);
    EXPECT_EQ(result.error, "");
}

TEST_F(DeviceKeyStoreTest, SignAnswersMissingForEveryNotFoundStatus)
{
    for (const KeyStatus status : kNotFoundStatuses) {
        SCOPED_TRACE(FormatStatus("status", status));
        // Both providers give the same status, so the result does not depend on which of them is
        // heeded.
        providers.hardware.keyMissing = status;
        providers.software.keyMissing = status;

        const SignResult result = SignDigest(providers, kName, Bytes(32, 7));
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.missing);
        EXPECT_EQ(result.error, "");
    }
}

TEST_F(DeviceKeyStoreTest, SignFailuresAreReportedWithTheirStatus)
{
    // The size query and the signing both appear as sign, so only the status in the text tells
    // these rows apart.
    const struct {
        const char *name;
        FakeKeyStorageProviders::Provider software;
        const char *error;
    } cases[] = {
        {"opening fails", {.openKey = kStatusDeviceNotReady}, "open 0x80090030"},
        {"size query fails", {.signSize = kStatusInvalidParameter}, "sign 0x80090027"},
        {"signing fails", {.sign = kStatusFailed}, "sign 0x80090020"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        providers.software = c.software;
        // Set after the assignment above, which replaces the stored keys too.
        providers.software.keys = {kName};

        const SignResult result = SignDigest(providers, kName, Bytes(32, 7));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.missing);
        EXPECT_TRUE(result.signature.empty());
        EXPECT_EQ(result.error, c.error);
    }
}

TEST_F(DeviceKeyStoreTest, DeleteRemovesTheKeyOfTheFirstProviderThatHasIt)
{
    providers.hardware.keys = {kName};
    providers.software.keys = {kName};

    // One call deletes one key. With a key in both providers the software one remains and would be
    // found by the next lookup, so a caller that wants none left must call again.
    EXPECT_TRUE(DeleteDeviceKey(providers, kName));
    EXPECT_TRUE(providers.hardware.keys.empty());
    EXPECT_EQ(providers.software.keys, std::set{kName});

    EXPECT_TRUE(DeleteDeviceKey(providers, kName));
    EXPECT_TRUE(providers.software.keys.empty());
}

TEST_F(DeviceKeyStoreTest, DeleteCountsAnAbsentKeyAsDeleted)
{
    // Deleting can be repeated: with no key there, the wanted end is already reached.
    for (const KeyStatus status : kNotFoundStatuses) {
        SCOPED_TRACE(FormatStatus("status", status));
        providers.hardware.keyMissing = status;
        providers.software.keyMissing = status;
        EXPECT_TRUE(DeleteDeviceKey(providers, kName));
    }
}

TEST_F(DeviceKeyStoreTest, DeleteAnswersFalseWhenOpeningOrDeletingFails)
{
    // This status does not say that the key is absent, so the deletion cannot count as done.
    providers.software.keyMissing = kStatusFailed;
    EXPECT_FALSE(DeleteDeviceKey(providers, kName));

    // The new Provider also drops the keyMissing status set above, so the key is found and opened,
    // and deleting it is what fails.
    providers.software = {.remove = kStatusFailed, .keys = {kName}};
    EXPECT_FALSE(DeleteDeviceKey(providers, kName));
    EXPECT_EQ(providers.software.keys, std::set{kName});
}

} // namespace
} // namespace quillmar::host
