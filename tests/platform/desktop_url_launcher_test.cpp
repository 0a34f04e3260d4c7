/*
 * Checks which addresses DesktopUrlLauncher passes on to the desktop. Applications registers
 * itself as Qt's handler for a set of schemes, so an opened address lands in its list and not in a
 * real program. Both the launcher's answer and that list are compared for each address.
 */
#include "platform/desktop_url_launcher.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>

using quillmar::platform::DesktopUrlLauncher;

namespace {

// Stands in for the desktop's applications: records what reached them.
class Applications : public QObject {
    Q_OBJECT

public:
    Applications()
    {
        // Qt calls the handler by the name of its slot, so "open" has to remain a slot with that
        // spelling.
        for (const QString &scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~Applications() override
    {
        // Qt keeps a pointer to the handler, which must not outlive this object.
        for (const QString &scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    // Includes schemes the launcher must refuse, so that one opened by mistake is recorded here.
    inline static const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("quillmar"),
                                             QStringLiteral("mailto"), QStringLiteral("javascript"), QStringLiteral("ftp"),
                                             QStringLiteral("smb")};
};

} // namespace

TEST(DesktopUrlLauncher, OpensOnlyWebAddressesInTheExternalBrowser)
{
    const struct {
        const char *url;
        bool opened;
    } cases[] = {
        {"https://org.example.com/authenticator/signin?state=s&code_challenge=c", true},
        {"http://192.168.1.20:8080/authenticator/signin", true},  // a private server after its confirmation
        {"HTTPS://ORG.EXAMPLE.COM/", true},
        {"quillmar://enroll?d=x", false},
        {"mailto:admin@example.com", false},
        {"javascript:alert(1)", false},
        {"ftp://files.example.com/", false},
        {"smb://share/tool.exe", false},
        {"https:///no-host", false},
        {"/authenticator/signin", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // Made anew for each case, so the list starts empty.
        Applications applications;
        DesktopUrlLauncher launcher;
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(launcher.openUrl(url), c.opened);
        // A refused address must leave the list empty as well as answer false.
        EXPECT_EQ(applications.opened, c.opened ? QList<QUrl>{url} : QList<QUrl>{});
    }
}

TEST(DesktopUrlLauncher, AnswersFalseWhenNoApplicationTakesTheUrl)
{
    // The test platform has no browser; without a handler nothing opens the address.
    DesktopUrlLauncher launcher;
    EXPECT_FALSE(launcher.openUrl(QUrl(QStringLiteral("https://org.example.com/"))));
}

#include "desktop_url_launcher_test.moc"
