// Every record the organisation server answers with, and the clock it sets from them.
#include "fuzz_check.h"

#include "api/server_clock.h"
#include "api/server_records.h"
#include "enrollment/sibling_devices.h"
#include "enrollment/sign_in_step.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quillmar;

namespace {

// The two JSON exceptions are accepted answers to a malformed record. Any other exception leaves
// this function and ends the run, so it is reported with its input.
template<typename Record> void read(const Json &json)
{
    try {
        Record::fromJson(json);
    } catch (const JsonTypeError &) {
    } catch (const JsonFormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    test::FakePreferences prefs;
    const test::FakeClock device;
    // Preferences and clock are made anew for each input, so no offset carries over and a saved
    // input replays alike.
    ServerClock clock(prefs, device);
    // No server moves the clock further than this, however absurd its answer.
    const auto bound = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::years(10));

    clock.observeDateHeader(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    FUZZ_CHECK(std::chrono::abs(clock.offset()) <= bound);

    const auto json = Json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    // The same JSON is offered to every record type, since the input does not say which one it
    // resembles.
    read<ActivityItem>(json);
    read<ActivityPage>(json);
    read<ChallengeResource>(json);
    read<ChallengeLocation>(json);
    read<ChallengeRiskInfo>(json);
    read<DeviceProfile>(json);
    read<DeviceAccounts>(json);
    read<EnrollmentDetails>(json);
    read<RemoteAccount>(json);
    read<SiblingDevice>(json);
    read<SiblingDevices>(json);
    read<SignInDevice>(json);
    try {
        const Challenge challenge = Challenge::fromJson(json);
        // The clock may already have been moved by the header above, so the bound is checked again
        // after this second observation.
        if (challenge.expiresAt)
            clock.observeChallenge(*challenge.expiresAt, challenge.secondsRemaining);
        FUZZ_CHECK(std::chrono::abs(clock.offset()) <= bound);
        // Called for their arithmetic with the resulting offset; the values are not compared.
        clock.now();
        clock.unixSeconds();
    } catch (const JsonTypeError &) {
    } catch (const JsonFormatError &) {
    }
    return 0;
}
