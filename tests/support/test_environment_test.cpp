// The suite's own environment, as CTest will run it: every test headless, in a home of its
// program's own below the build tree, with the sanitizers' settings.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

const std::string kTestHome = QUILLMAR_TEST_HOME;
const std::string kSuppressions = QUILLMAR_LSAN_SUPPRESSIONS;

// Collects the NAME=VALUE strings of a test's ENVIRONMENT property into a map. A missing property
// gives an empty map, and a repeated name keeps its last value.
std::map<std::string, std::string> environmentOf(const nlohmann::json &test)
{
    std::map<std::string, std::string> variables;
    for (const auto &property : test.value("properties", nlohmann::json::array())) {
        if (property.value("name", "") != "ENVIRONMENT")
            continue;
        for (const auto &entry : property.value("value", nlohmann::json::array())) {
            const std::string text = entry.get<std::string>();
            const auto equals = text.find('=');
            // Splits at the first equals sign only, since values hold more of them:
            // "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" gives the value
            // "detect_leaks=1:abort_on_error=0".
            variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
        }
    }
    return variables;
}

} // namespace

TEST(TestEnvironment, EveryTestCTestRunsGetsTheWholeEnvironment)
{
    QProcess ctest;
    // With --show-only CTest lists the tests without running them, so this test does not start
    // itself again.
    ctest.start(QStringLiteral(QUILLMAR_CTEST),
                {QStringLiteral("--test-dir"), QStringLiteral(QUILLMAR_BUILD_DIR), QStringLiteral("--show-only=json-v1")});
    // Waits up to two minutes. The result is also false when the program could not be started.
    ASSERT_TRUE(ctest.waitForFinished(120000));
    ASSERT_EQ(ctest.exitCode(), 0) << ctest.readAllStandardError().toStdString();
    // The last argument turns exceptions off: malformed output gives a discarded value, which the
    // object check below rejects.
    const auto listing = nlohmann::json::parse(ctest.readAllStandardOutput().toStdString(), nullptr, false);
    ASSERT_TRUE(listing.is_object());
    const auto tests = listing.value("tests", nlohmann::json::array());
    // With no tests listed, the loop below would pass without checking anything.
    ASSERT_FALSE(tests.empty());
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(kSuppressions)));

    for (const auto &test : tests) {
        const std::string name = test.value("name", "");
        SCOPED_TRACE(name);
        const auto command = test.value("command", nlohmann::json::array());
        ASSERT_FALSE(command.empty());
        // The home is named after the program, not the test, so tests from one program share it: a
        // command of /build/bin/foo_test expects a home ending in /foo_test.
        const std::string program = QFileInfo(QString::fromStdString(command[0].get<std::string>())).fileName().toStdString();
        const std::string home = kTestHome + "/" + program;

        const std::map<std::string, std::string> expected = {
            {"QT_QPA_PLATFORM", "offscreen"},
            {"HOME", home},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"XDG_CACHE_HOME", home + "/cache"},
            {"XDG_RUNTIME_DIR", home + "/runtime"},
            {"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0"},
            {"LSAN_OPTIONS", "suppressions=" + kSuppressions},
            {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"},
        };
        // Whole maps are compared, so an extra variable fails just as a missing or different one
        // does. A new variable in the CTest setup must be added to the expected map too.
        ASSERT_EQ(environmentOf(test), expected);
    }
}

TEST(TestEnvironment, ThisTestRunsInTheHomeCTestGaveIt)
{
    // The folder name is this program's file name, so renaming the program means changing it here.
    const QString home = QString::fromStdString(kTestHome) + QStringLiteral("/test_environment_test");
    EXPECT_EQ(qEnvironmentVariable("HOME"), home);
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // Qt uses a runtime folder only when nobody else may enter it.
    EXPECT_EQ(QFile::permissions(home + QStringLiteral("/runtime"))
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                     | QFile::ExeOther),
              QFile::Permissions());
}
