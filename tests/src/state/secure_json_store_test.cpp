/*
 * Checks a store that keeps one JSON value as text under a single key of protected storage. Each
 * test drives the store against an in-memory storage, then looks at the raw text, the value read
 * back, or both. Bad content and storage failures must surface as empty results, not as
 * exceptions.
 */
#include "state/secure_json_store.h"

#include "support/fake_protected_storage.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

const QString kKey = QStringLiteral("accounts_cache_v1");

TEST(SecureJsonStore, WritesCompactJsonInMemberOrder)
{
    test::FakeProtectedStorage storage;
    SecureJsonStore store(storage, kKey);
    // "zeta" before "alpha" tells insertion order apart from sorted order.
    const nlohmann::ordered_json value = {{"zeta", 1}, {"alpha", {true, nullptr}}, {"mid", "é"}};
    store.write(value);
    EXPECT_EQ(storage.values.value(kKey), QString::fromUtf8(R"({"zeta":1,"alpha":[true,null],"mid":"é"})"));
    EXPECT_EQ(store.readMap(), value);
    EXPECT_EQ(store.readMap().dump(), value.dump());
}

TEST(SecureJsonStore, NullAndEmptyValuesDeleteTheKey)
{
    for (const auto &empty : {nlohmann::ordered_json(), nlohmann::ordered_json::array(), nlohmann::ordered_json::object()}) {
        SCOPED_TRACE(empty.dump());
        test::FakeProtectedStorage storage;
        SecureJsonStore store(storage, kKey);
        // Written first so that there is something to delete; the empty value must remove the key
        // instead of being stored as "[]" or "{}".
        store.write({{"a", 1}});
        store.write(empty);
        EXPECT_FALSE(storage.values.contains(kKey));
        EXPECT_TRUE(store.readList().empty());
        EXPECT_TRUE(store.readMap().is_null());
    }
}

TEST(SecureJsonStore, ReadsOnlyWhatDecodesToTheWantedShape)
{
    // readMap gives null for anything but an object. readList keeps only the objects in an array:
    // the inner [] in the fifth case is dropped, leaving 2. Text that does not parse, even a
    // cut-off array, gives neither.
    const struct {
        const char *stored;
        const char *map;     // readMap().dump()
        size_t listObjects;  // readList().size()
    } cases[] = {
        {R"([1,{"a":2},"x"])", "null", 1},
        {R"({"a":2})", R"({"a":2})", 0},
        {"not json", "null", 0},
        {"", "null", 0},
        {R"([{"a":1},[],{"b":2}])", "null", 2},
        {"[1,", "null", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        test::FakeProtectedStorage storage;
        storage.values.insert(kKey, QString::fromUtf8(c.stored));
        const SecureJsonStore store(storage, kKey);
        EXPECT_EQ(store.readMap().dump(), c.map);
        EXPECT_EQ(store.readList().size(), c.listObjects);
    }

    test::FakeProtectedStorage storage;
    storage.values.insert(kKey, QStringLiteral(R"([1,{"a":2},"x",{"b":3}])"));
    const auto list = SecureJsonStore(storage, kKey).readList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].dump(), R"({"a":2})");
    EXPECT_EQ(list[1].dump(), R"({"b":3})");
}

TEST(SecureJsonStore, SwallowsStorageFailures)
{
    test::FakeProtectedStorage storage;
    storage.values.insert(kKey, QStringLiteral(R"({"a":1})"));
    SecureJsonStore store(storage, kKey);

    // To the caller a failed read looks the same as an empty store.
    storage.failReads = true;
    EXPECT_TRUE(store.readMap().is_null());
    EXPECT_TRUE(store.readList().empty());

    storage.failReads = false;
    storage.failWrites = true;
    EXPECT_NO_THROW(store.write({{"a", 2}}));
    // Writing null means deleting, so this covers a failed removal too; the old text survives both
    // attempts.
    EXPECT_NO_THROW(store.write(nullptr));
    EXPECT_EQ(storage.values.value(kKey), QStringLiteral(R"({"a":1})"));

    storage.failWrites = false;
    EXPECT_NO_THROW(store.write({{"a", std::string("\xFF")}}));   // not UTF-8: cannot be encoded
    // Storage works again here, so the failure comes from encoding alone, and it must leave the
    // earlier value in place.
    EXPECT_EQ(storage.values.value(kKey), QStringLiteral(R"({"a":1})"));
}

} // namespace
} // namespace quillmar
