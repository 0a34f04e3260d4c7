/*
 * Checks how an account is made from a setup link, from typed values or from stored JSON, and what
 * it then computes. Links and typed keys are cleaned and checked at once, and a link's unusable
 * digits or period give way to the defaults. Stored JSON is checked for the types of its members
 * only. A damaged key or a number out of range therefore shows up later, when code() throws.
 */
#include "codes/totp_account.h"

#include "api/format_error.h"
#include "codes/base32.h"
#include "codes/totp.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace quillmar {
namespace {

// Base32 of the RFC 6238 SHA-1 seed "12345678901234567890".
const QString kRfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// The values expected from a link. The constructor's defaults are those an account gets when the
// link says nothing usable. The key is left out because all accepted links in the table carry the
// same one, and the id because it differs each time.
struct Parsed {
    Parsed(QString issuer, QString accountName, OtpAlgorithm algorithm = OtpAlgorithm::sha1, int digits = 6,
           int period = 30)
        : issuer(std::move(issuer)), accountName(std::move(accountName)), algorithm(algorithm), digits(digits),
          period(period)
    {
    }

    QString issuer;
    QString accountName;
    OtpAlgorithm algorithm;
    int digits;
    int period;
};

// The issuer parameter wins over the label's prefix unless it is blank: "issuer=+" decodes to a
// space and is trimmed away, so "Example" stays. Digits may be 6 to 10 and the period 1 to 300;
// other values do not refuse the link. What does is a wrong scheme or type, or a missing or
// invalid key. Parameter names are case-sensitive, so "SECRET=" counts as missing.
TEST(TotpAccount, TryParseUriReadsSetupLinks)
{
    const QString s = QStringLiteral("secret=JBFHX9CSUMMI2IFV");
    const struct {
        QString link;
        std::optional<Parsed> expected;
    } cases[] = {
        // labels: issuer prefix, issuer parameter, none
        {"otpauth://totp/Example:alice@example.com?" + s, Parsed{"Example", "alice@example.com"}},
        {"otpauth://totp/Example:alice?" + s + "&issuer=Other", Parsed{"Other", "alice"}},
        {"otpauth://totp/Example:alice?" + s + "&issuer=", Parsed{"Example", "alice"}},
        {"otpauth://totp/Example:alice?" + s + "&issuer=+", Parsed{"Example", "alice"}},
        {"otpauth://totp/alice?" + s, Parsed{"", "alice"}},
        {"otpauth://totp/alice?" + s + "&issuer=Acme", Parsed{"Acme", "alice"}},
        {"otpauth://totp/?" + s, Parsed{"", ""}},
        {"otpauth://totp?" + s, Parsed{"", ""}},
        {"otpauth://totp/%20Example%20:%20alice%20?" + s, Parsed{"Example", "alice"}},
        // decoding: an escaped colon splits, only the first colon splits, "+" is a space
        // only in the query
        {"otpauth://totp/ACME%3Abob?" + s, Parsed{"ACME", "bob"}},
        {"otpauth://totp/ACME:bob:extra?" + s, Parsed{"ACME", "bob:extra"}},
        {"otpauth://totp/My+Co%20Ltd:bob?" + s, Parsed{"My+Co Ltd", "bob"}},
        {"otpauth://totp/x:bob?" + s + "&issuer=Big+Corp%20%26%2BSons", Parsed{"Big Corp &+Sons", "bob"}},
        {"otpauth://totp/J%C3%BCrgen?" + s, Parsed{"", QString::fromUtf8("J\u00fcrgen")}},
        {"otpauth://totp/x?secret=jbsw+y3dp-ehpk%203pxp%3D", Parsed{"", "x"}},
        // case, white space, other parameters
        {"OTPAUTH://TOTP/x?" + s, Parsed{"", "x"}},
        {"  otpauth://totp/x?" + s + "\n", Parsed{"", "x"}},
        {"otpauth://totp/x?image=a.png&" + s + "&counter=4", Parsed{"", "x"}},
        // algorithm names
        {"otpauth://totp/x?" + s + "&algorithm=SHA256", Parsed{"", "x", OtpAlgorithm::sha256}},
        {"otpauth://totp/x?" + s + "&algorithm=sha-512", Parsed{"", "x", OtpAlgorithm::sha512}},
        {"otpauth://totp/x?" + s + "&algorithm=MD5", Parsed{"", "x"}},
        // digits and period: in range kept, out of range or unreadable back to the defaults
        {"otpauth://totp/x?" + s + "&digits=8&period=60", Parsed{"", "x", OtpAlgorithm::sha1, 8, 60}},
        {"otpauth://totp/x?" + s + "&digits=10&period=300", Parsed{"", "x", OtpAlgorithm::sha1, 10, 300}},
        {"otpauth://totp/x?" + s + "&period=1", Parsed{"", "x", OtpAlgorithm::sha1, 6, 1}},
        {"otpauth://totp/x?" + s + "&digits=5&period=0", Parsed{"", "x"}},
        {"otpauth://totp/x?" + s + "&digits=11&period=301", Parsed{"", "x"}},
        {"otpauth://totp/x?" + s + "&digits=eight&period=-30", Parsed{"", "x"}},
        {"otpauth://totp/x?" + s + "&digits=99999999999&period=6.5", Parsed{"", "x"}},
        // not a usable time-based link
        {"otpauth://hotp/x?" + s + "&counter=1", std::nullopt},
        {"https://totp/x?" + s, std::nullopt},
        {"otpauth://totp/x?SECRET=JBFHX9CSUMMI2IFV", std::nullopt},
        {"otpauth://totp/x", std::nullopt},
        {"otpauth://totp/x?secret=", std::nullopt},
        {"otpauth://totp/x?secret", std::nullopt},
        {"otpauth://totp/x?secret=MZXW6Y", std::nullopt},
        {"otpauth://totp/x?secret=JBSWY3D0", std::nullopt},
        {"That is no link", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const auto account = TotpAccount::tryParseUri(c.link);
        // Fatal, because the account is read below and must not be empty then.
        ASSERT_EQ(account.has_value(), c.expected.has_value());
        if (!account)
            continue;
        EXPECT_EQ(account->issuer, c.expected->issuer);
        EXPECT_EQ(account->accountName, c.expected->accountName);
        EXPECT_EQ(account->secret, "JBFHX9CSUMMI2IFV");
        EXPECT_EQ(account->algorithm, c.expected->algorithm);
        EXPECT_EQ(account->digits, c.expected->digits);
        EXPECT_EQ(account->period, c.expected->period);
        // The id is new for each account, so only its presence can be checked.
        EXPECT_FALSE(account->id.isEmpty());
    }
}

// The id does not depend on the contents, so adding the same link twice gives two separate
// entries.
TEST(TotpAccount, EveryNewEntryGetsItsOwnId)
{
    const QString link = QStringLiteral("otpauth://totp/Acme:bob?secret=JBFHX9CSUMMI2IFV");
    const auto first = TotpAccount::tryParseUri(link);
    const auto second = TotpAccount::tryParseUri(link);
    const auto typed = TotpAccount::manual("Acme", "bob", "JBFHX9CSUMMI2IFV");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_NE(first->id, typed.id);
    EXPECT_NE(second->id, typed.id);
}

TEST(TotpAccount, ManualTrimsNamesNormalisesTheKeyAndKeepsTheSettings)
{
    const auto account = TotpAccount::manual("  Acme ", "\tbob@example.com ", "jbsw y3dp-ehpk 3pxp", OtpAlgorithm::sha512, 8, 60);
    EXPECT_EQ(account.issuer, "Acme");
    EXPECT_EQ(account.accountName, "bob@example.com");
    EXPECT_EQ(account.secret, "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(account.algorithm, OtpAlgorithm::sha512);
    EXPECT_EQ(account.digits, 8);
    EXPECT_EQ(account.period, 60);

    // An empty key, one of six characters, which no whole number of bytes gives, and one with a
    // digit outside the alphabet. Unlike tryParseUri(), manual() throws.
    for (const char *secret : {"", "MZXW6Y", "JBSWY3D1"}) {
        SCOPED_TRACE(secret);
        try {
            TotpAccount::manual("Acme", "bob", secret);
            ADD_FAILURE() << "accepted a key that is not valid base32";
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), "Secret is not valid base32");
        }
    }
}

TEST(TotpAccount, IsShownByItsIssuerOrElseItsAccountName)
{
    EXPECT_EQ(TotpAccount::manual("Acme", "bob", "JBSWY3DP").displayName(), "Acme");
    // manual() trims the blank issuer to nothing, so the account name takes its place.
    EXPECT_EQ(TotpAccount::manual(" ", "bob", "JBSWY3DP").displayName(), "bob");
}

TEST(TotpAccount, CodeFollowsTheEntrysSettings)
{
    TotpAccount account;
    account.secret = kRfcSecret;
    account.digits = 8;
    // 1111111109 is 29 s into its step for a period of 30 as well as of 60, which leaves 1 s and
    // then 31 s.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1111111109, Qt::UTC);
    // The code is text, so its leading zero is kept.
    EXPECT_EQ(account.code(at), "07081804");
    EXPECT_EQ(account.secretBytes(), "12345678901234567890");
    EXPECT_EQ(account.secondsRemaining(at), 1);

    account.period = 60;
    account.algorithm = OtpAlgorithm::sha256;
    // The counter is the number of whole periods since the epoch, here 1111111109 / 60 = 18518518.
    EXPECT_EQ(account.code(at), Totp::hotp("12345678901234567890", 1111111109 / 60, OtpAlgorithm::sha256, 8));
    EXPECT_EQ(account.secondsRemaining(at), 31);
}

// The key, the digits and the period are checked when a code is asked for, with Base32FormatError
// for the key and std::invalid_argument for the numbers. 5 and 11 digits and a period of 301 lie
// just outside the ranges; a period of 0 could not be divided by. secondsRemaining() checks the
// period as well.
TEST(TotpAccount, DamagedStoredEntriesAreUnreadableNotComputed)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(59, Qt::UTC);
    const TotpAccount badKey{.secret = "JBSW!3DP"};
    EXPECT_THROW(badKey.code(at), Base32FormatError);
    for (const int digits : {0, 5, 11, INT_MAX}) {
        SCOPED_TRACE(digits);
        const TotpAccount account{.secret = kRfcSecret, .digits = digits};
        EXPECT_THROW(account.code(at), std::invalid_argument);
    }
    for (const int period : {-30, 0, 301, INT_MAX}) {
        SCOPED_TRACE(period);
        const TotpAccount account{.secret = kRfcSecret, .period = period};
        EXPECT_THROW(account.code(at), std::invalid_argument);
        EXPECT_THROW(account.secondsRemaining(at), std::invalid_argument);
    }
}

// The first half takes length / 2 rounded down, so 7 digits become 3 and 4, and 9 become 4 and 5.
// Five digits are left in one piece.
TEST(TotpAccount, FormatSplitsCodesIntoTwoHalves)
{
    const struct {
        QString code;
        QString shown;
    } cases[] = {
        {"", ""},
        {"12345", "12345"},
        {"123456", "123 456"},
        {"1234567", "123 4567"},
        {"12345678", "1234 5678"},
        {"123456789", "1234 56789"},
        {"1234567890", "12345 67890"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TotpAccount::format(c.code), c.shown);
}

TEST(TotpAccount, JsonFormKeepsMemberOrderAndReadsBack)
{
    const TotpAccount account{"id-1", "Acme", "bob", "JBSWY3DP", OtpAlgorithm::sha256, 8, 60};
    const auto json = account.toJson();
    // The exact text is compared because stored lists hold this form; an unordered JSON object
    // would put accountName first.
    EXPECT_EQ(json.dump(),
              R"({"id":"id-1","issuer":"Acme","accountName":"bob","secret":"JBSWY3DP","algorithm":"SHA256","digits":8,"period":60})");

    const auto read = TotpAccount::fromJson(json);
    EXPECT_EQ(read.id, account.id);
    EXPECT_EQ(read.issuer, account.issuer);
    EXPECT_EQ(read.accountName, account.accountName);
    EXPECT_EQ(read.secret, account.secret);
    EXPECT_EQ(read.algorithm, account.algorithm);
    EXPECT_EQ(read.digits, account.digits);
    EXPECT_EQ(read.period, account.period);
}

// Fractions are cut and not rounded, so 8.9 becomes 8. The key is taken as it stands: "not
// checked" is no valid base32 and still reads.
TEST(TotpAccount, FromJsonTakesNullsAsDefaultsAndCutsFractions)
{
    const auto read = TotpAccount::fromJson(nlohmann::ordered_json::parse(
        R"({"id":"a","issuer":null,"accountName":null,"secret":"not checked","algorithm":null,"digits":null,"period":null})"));
    EXPECT_EQ(read.issuer, "");
    EXPECT_EQ(read.accountName, "");
    EXPECT_EQ(read.secret, "not checked");
    EXPECT_EQ(read.algorithm, OtpAlgorithm::sha1);
    EXPECT_EQ(read.digits, 6);
    EXPECT_EQ(read.period, 30);

    const auto fractions = TotpAccount::fromJson(nlohmann::ordered_json::parse(
        R"({"id":"a","secret":"JBSWY3DP","algorithm":"sha512","digits":8.9,"period":45.5})"));
    EXPECT_EQ(fractions.algorithm, OtpAlgorithm::sha512);
    EXPECT_EQ(fractions.digits, 8);
    EXPECT_EQ(fractions.period, 45);
}

// Numbers too large or too small stop at INT_MAX or INT_MIN. 4294967302 is 2^32 + 6 and
// -4294967266 is -2^32 + 30, so wrapping would turn them into the ordinary 6 and 30. -0.5 is cut
// to 0, which is still no valid period.
TEST(TotpAccount, FromJsonKeepsOutOfRangeValuesOutOfRange)
{
    // Stored values are not corrected on reading; numbers beyond int must not wrap into range.
    const struct {
        const char *json;
        int digits;
        int period;
    } cases[] = {
        {R"({"id":"a","secret":"JBSWY3DP","digits":0,"period":0})", 0, 0},
        {R"({"id":"a","secret":"JBSWY3DP","digits":4294967302,"period":-4294967266})", INT_MAX, INT_MIN},
        {R"({"id":"a","secret":"JBSWY3DP","digits":18446744073709551615,"period":1e300})", INT_MAX, INT_MAX},
        {R"({"id":"a","secret":"JBSWY3DP","digits":-1e300,"period":-0.5})", INT_MIN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = TotpAccount::fromJson(nlohmann::ordered_json::parse(c.json));
        EXPECT_EQ(read.digits, c.digits);
        EXPECT_EQ(read.period, c.period);
        // Each row has at least one number out of range, so a code is refused and never computed
        // from it.
        EXPECT_THROW(read.code(QDateTime::fromSecsSinceEpoch(59, Qt::UTC)), std::invalid_argument);
    }
}

// The id and the key must be present as strings; null will not do for the key. The other members
// may be missing or null, but a value of another type is refused and not converted, so "6" in
// quotes is no number of digits.
TEST(TotpAccount, FromJsonRefusesMembersOfTheWrongType)
{
    for (const char *json : {
             R"({"id":1,"secret":"JBSWY3DP"})",
             R"({"secret":"JBSWY3DP"})",
             R"({"id":"a","secret":null})",
             R"({"id":"a"})",
             R"({"id":"a","secret":"JBSWY3DP","issuer":7})",
             R"({"id":"a","secret":"JBSWY3DP","accountName":false})",
             R"({"id":"a","secret":"JBSWY3DP","algorithm":1})",
             R"({"id":"a","secret":"JBSWY3DP","digits":"6"})",
             R"({"id":"a","secret":"JBSWY3DP","period":[30]})",
             R"(["id","a"])",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(TotpAccount::fromJson(nlohmann::ordered_json::parse(json)), FormatError);
    }
}

} // namespace
} // namespace quillmar
