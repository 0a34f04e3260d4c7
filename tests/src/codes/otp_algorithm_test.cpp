/*
 * Checks that text is read as a hash algorithm without regard to case or hyphens, and that the
 * written names read back as the same member.
 */
#include "codes/otp_algorithm.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// There is no error for an unknown name: "MD5" and "SHA384" quietly become SHA-1, just like a
// missing one. Hyphens are ignored anywhere, but spaces are not, so " SHA256" falls back too.
TEST(OtpAlgorithm, ParsesTheTwoLongerNamesAndFallsBackToSha1)
{
    const struct {
        std::optional<QString> text;
        OtpAlgorithm expected;
    } cases[] = {
        {std::nullopt, OtpAlgorithm::sha1},
        {"SHA256", OtpAlgorithm::sha256},
        {"sha256", OtpAlgorithm::sha256},
        {"Sha-256", OtpAlgorithm::sha256},
        {"S-H-A-2-5-6", OtpAlgorithm::sha256},
        {"SHA512", OtpAlgorithm::sha512},
        {"sha-512", OtpAlgorithm::sha512},
        {"SHA1", OtpAlgorithm::sha1},
        {"SHA-1", OtpAlgorithm::sha1},
        {"", OtpAlgorithm::sha1},
        {"MD5", OtpAlgorithm::sha1},
        {"SHA384", OtpAlgorithm::sha1},
        {" SHA256", OtpAlgorithm::sha1},
    };
    for (const auto &c : cases) {
        // Keeps the missing text apart from the empty one in failure messages.
        SCOPED_TRACE(c.text.value_or("<nothing>").toStdString());
        EXPECT_EQ(OtpAlgorithm::parse(c.text), c.expected);
    }
}

TEST(OtpAlgorithm, WireNamesReadBackAsTheirMember)
{
    const struct {
        OtpAlgorithm algorithm;
        const char *wireName;
    } cases[] = {{OtpAlgorithm::sha1, "SHA1"}, {OtpAlgorithm::sha256, "SHA256"}, {OtpAlgorithm::sha512, "SHA512"}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.algorithm.wireName(), c.wireName);
        EXPECT_EQ(OtpAlgorithm::parse(QString::fromLatin1(c.wireName)), c.algorithm);
    }
}

} // namespace
} // namespace quillmar
