/*
 * Checks that the account list is kept as one JSON array under a single key of the protected
 * storage. A save replaces the whole list, or removes the key when the list is empty. Text that
 * does not decode loads as an empty list, whereas errors of the storage itself are thrown on to
 * the caller.
 */
#include "codes/secure_totp_store.h"

#include "support/fake_protected_storage.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Written out here so that a changed key, under which lists already stored would no longer be
// found, fails these tests.
const QString kKey = QStringLiteral("totp_accounts_v1");

class SecureTotpStoreTest : public testing::Test {
protected:
    // Has to come before the store, which is constructed from it.
    test::FakeProtectedStorage storage;
    SecureTotpStore store{storage};
};

TEST_F(SecureTotpStoreTest, SavesTheListInOrderAndLoadsItBack)
{
    // "b" stands before "a" to show that the list is not sorted.
    const QList<TotpAccount> accounts{
        {"b", "Zeta", "zoe", "JBSWY3DP", OtpAlgorithm::sha512, 8, 60},
        {"a", "", "amy", "MZXW6YQ", OtpAlgorithm::sha1, 6, 30},
    };
    store.save(accounts);
    EXPECT_EQ(storage.values.value(kKey),
              R"([{"id":"b","issuer":"Zeta","accountName":"zoe","secret":"JBSWY3DP","algorithm":"SHA512","digits":8,"period":60},)"
              R"({"id":"a","issuer":"","accountName":"amy","secret":"MZXW6YQ","algorithm":"SHA1","digits":6,"period":30}])");

    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].toJson(), accounts[0].toJson());
    EXPECT_EQ(loaded[1].toJson(), accounts[1].toJson());
}

TEST_F(SecureTotpStoreTest, AnEmptyListRemovesTheKey)
{
    storage.values.insert(kKey, R"([{"id":"a","secret":"JBSWY3DP"}])");
    store.save({});
    EXPECT_FALSE(storage.values.contains(kKey));
    EXPECT_TRUE(store.load().isEmpty());
}

// One bad entry costs the whole list: in the fourth and fifth texts the first account is sound,
// yet nothing is returned.
TEST_F(SecureTotpStoreTest, AListThatDoesNotDecodeReadsAsEmptyAsAWhole)
{
    for (const char *text : {
             "",
             "not json",
             R"({"id":"a","secret":"JBSWY3DP"})",
             R"([{"id":"a","secret":"JBSWY3DP"},1])",
             R"([{"id":"a","secret":"JBSWY3DP"},{"id":2,"secret":"MZXW6YQ"}])",
             R"([{"id":"a","secret":"JBSWY3DP","digits":"8"}])",
         }) {
        SCOPED_TRACE(text);
        storage.values.insert(kKey, QString::fromUtf8(text));
        EXPECT_TRUE(store.load().isEmpty());
    }
}

TEST_F(SecureTotpStoreTest, StorageFailuresReachTheCaller)
{
    storage.values.insert(kKey, R"([{"id":"a","secret":"JBSWY3DP"}])");
    storage.failReads = true;
    EXPECT_THROW(store.load(), platform::PlatformError);

    storage.failWrites = true;
    EXPECT_THROW(store.save({TotpAccount{"b", "", "bob", "MZXW6YQ", OtpAlgorithm::sha1, 6, 30}}), platform::PlatformError);
    // Saving an empty list removes the key, and that counts as a write that can fail too.
    EXPECT_THROW(store.save({}), platform::PlatformError);
    EXPECT_EQ(storage.values.value(kKey), R"([{"id":"a","secret":"JBSWY3DP"}])");
}

} // namespace
} // namespace quillmar
