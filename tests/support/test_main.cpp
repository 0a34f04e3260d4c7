#include "theme/theme_scope.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Frees what a test left behind once its fixture is gone. An HTTP client freed with
// deleteLater() after the test's last event loop would otherwise keep its worker thread running
// while the application object is destroyed, and a PIN check still deriving on the thread pool
// would leave OpenSSL's per-thread state to be reported as a leak.
class TestLeftovers final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
    }
};

bool isInside(const QString &path, const QString &folder)
{
    const QString cleanPath = QDir::cleanPath(QDir(path).absolutePath());
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + u'/');
}

// Stops a test program that would write into the real user's folders: every test has a home
// of its own, given by CTest (in the build tree) or made by the test (in the temporary folder).
class OwnHome final : public ::testing::Environment {
    void SetUp() override
    {
        const passwd *user = ::getpwuid(::getuid());
        ASSERT_NE(user, nullptr);
        const QString realHome = QFile::decodeName(user->pw_dir);
        if (QDir::cleanPath(realHome) == QLatin1String("/"))
            return;   // a user without a home of their own
        for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::GenericDataLocation,
                                    QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
                                    QStandardPaths::RuntimeLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            const bool ownHome = isInside(path, QStringLiteral(QUILLMAR_TEST_HOME)) || isInside(path, QDir::tempPath());
            ASSERT_TRUE(ownHome || !isInside(path, realHome))
                << path.toStdString() << " is in the real home folder: run the tests through CTest";
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestLeftovers);
    ::testing::AddGlobalTestEnvironment(new OwnHome);
    // The program goes on with its theme; a test that draws a view outside every scope fails.
    quillmar::ThemeScope::setOutsideScopeHandler([](const QWidget *view) {
        ADD_FAILURE() << "A view was drawn outside any ThemeScope: " << view->metaObject()->className();
    });
    return RUN_ALL_TESTS();
}
