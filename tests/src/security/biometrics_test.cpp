/*
 * Tests how Biometrics turns what a user verification component reports into a BiometricKind or a
 * BiometricResult. Most tests script a fake component with an outcome, either a bool or an
 * exception to raise, then call refresh() for the probe or authenticate() for the prompt. The fake
 * also keeps the reason and options it was given, so the request can be checked as well as the
 * answer. The last test uses the real component for machines without verification.
 */
#include "security/biometrics.h"

#include "platform/platform_error.h"
#include "platform/unavailable_user_verification.h"
#include "support/fake_user_verification.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using platform::PlatformError;
using platform::UserVerificationError;
using platform::UserVerificationErrorKind;
using platform::UserVerificationMissing;
using test::FakeUserVerification;
using test::runTask;

// Packs an exception without throwing it, so a table can hold it as an outcome beside plain true
// and false. The concrete type E is kept, which matters because the result depends on the type
// caught.
template<typename E, typename... Args>
std::exception_ptr failure(Args &&...args)
{
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

// The text is the same for all kinds, so the kind alone can explain a different result.
std::exception_ptr kindFailure(UserVerificationErrorKind kind)
{
    return failure<UserVerificationError>(kind, "refused");
}

TEST(Biometrics, ProbeOffersWindowsHelloOnlyWhenTheComponentSaysSo)
{
    // A probe that ends in one of the component's own errors means "nothing to offer", the same
    // answer as a plain false.
    const struct {
        const char *name;
        FakeUserVerification::Outcome outcome;
        BiometricKind kind;
    } cases[] = {
        {"supported", true, BiometricKind::windowsHello},
        {"not supported", false, BiometricKind::none},
        {"component error", kindFailure(UserVerificationErrorKind::noHardware), BiometricKind::none},
        {"platform error", failure<PlatformError>("native side failed"), BiometricKind::none},
        {"component missing", failure<UserVerificationMissing>("not registered"), BiometricKind::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserVerification component;
        component.probeOutcome = c.outcome;
        Biometrics biometrics(component);
        EXPECT_EQ(runTask(biometrics.refresh()), c.kind);
    }
}

TEST(Biometrics, PromptTellsRefusalFromUnavailability)
{
    // Failed covers a prompt the user cancelled, errors of kind other and general platform errors.
    // Unavailable is for cases where no verification could take place, such as missing hardware,
    // nothing enrolled or no component at all.
    const struct {
        const char *name;
        FakeUserVerification::Outcome outcome;
        BiometricResult result;
    } cases[] = {
        {"verified", true, BiometricResult::success},
        {"cancelled", false, BiometricResult::failed},
        {"no credential", kindFailure(UserVerificationErrorKind::noCredential), BiometricResult::unavailable},
        {"not enrolled", kindFailure(UserVerificationErrorKind::notEnrolled), BiometricResult::unavailable},
        {"no hardware", kindFailure(UserVerificationErrorKind::noHardware), BiometricResult::unavailable},
        {"hardware busy", kindFailure(UserVerificationErrorKind::hardwareUnavailable), BiometricResult::unavailable},
        {"no user interface", kindFailure(UserVerificationErrorKind::noUserInterface), BiometricResult::unavailable},
        {"other kind", kindFailure(UserVerificationErrorKind::other), BiometricResult::failed},
        {"platform error", failure<PlatformError>("native side failed"), BiometricResult::failed},
        {"component missing", failure<UserVerificationMissing>("not registered"), BiometricResult::unavailable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserVerification component;
        component.promptOutcome = c.outcome;
        Biometrics biometrics(component);
        EXPECT_EQ(runTask(biometrics.authenticate(QStringLiteral("Unlock Quillmar"))), c.result);
    }
}

TEST(Biometrics, PromptShowsTheReasonAsASensitiveStickyPromptThatAcceptsAnyCredential)
{
    FakeUserVerification component;
    Biometrics biometrics(component);

    // The answer is ignored here; what counts is what the component was handed.
    runTask(biometrics.authenticate(QStringLiteral("Approve this sign-in")));

    EXPECT_EQ(component.lastReason, QStringLiteral("Approve this sign-in"));
    // ASSERT stops the test before the lines below dereference an empty optional.
    ASSERT_TRUE(component.lastOptions);
    EXPECT_FALSE(component.lastOptions->showErrorDialogs);
    EXPECT_TRUE(component.lastOptions->sticky);
    EXPECT_TRUE(component.lastOptions->sensitiveTransaction);
    EXPECT_TRUE(component.lastOptions->allowNonBiometric);
}

TEST(Biometrics, ErrorsOutsideTheComponentsKindsReachTheCaller)
{
    FakeUserVerification component;
    // A logic_error is none of the platform error types, so it must pass through both calls and
    // not be turned into none or failed, which would hide a programming mistake.
    component.probeOutcome = failure<std::logic_error>("bug");
    component.promptOutcome = failure<std::logic_error>("bug");
    Biometrics biometrics(component);

    EXPECT_THROW(runTask(biometrics.refresh()), std::logic_error);
    EXPECT_THROW(runTask(biometrics.authenticate(QStringLiteral("Unlock Quillmar"))), std::logic_error);
}

// Without Windows Hello nothing may verify the user, so nothing can be unlocked or approved by it.
TEST(Biometrics, ThisComputersComponentOffersNothingAndNeverVerifies)
{
    // The real component is used here, not the fake, so its own behaviour is tested together with
    // the mapping.
    platform::UnavailableUserVerification component;
    Biometrics biometrics(component);

    EXPECT_EQ(runTask(biometrics.refresh()), BiometricKind::none);
    EXPECT_EQ(runTask(biometrics.authenticate(QStringLiteral("Unlock Quillmar"))), BiometricResult::unavailable);
}

} // namespace
} // namespace quillmar
