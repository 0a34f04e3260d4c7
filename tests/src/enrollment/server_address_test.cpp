/*
 * Tests how a server address is judged and how a typed one becomes a base URL. The host checks
 * decide whether http is acceptable, and resolve() builds on that: a typed scheme or a public name
 * is settled at once, while a private address or IP without a scheme is first probed over https.
 * The probe tests run small servers on the loopback interface that answer, refuse, speak no TLS or
 * stay silent. When https gives no usable answer, the result is the http address. Certificate
 * trust is a process-wide setting, so the test that changes it also restores it.
 */
#include "api/format_error.h"
#include "enrollment/server_address.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>

namespace quillmar {
namespace {

using namespace std::chrono_literals;

TEST(ServerAddress, KnowsWhichHostsArePrivate)
{
    const struct {
        const char *host;
        bool isPrivate;
    } cases[] = {
        {"", false},
        {"[]", false},
        {"localhost", true},
        {"LOCALHOST", true},
        {"printer.local", true},
        {"dev.localhost", true},
        {"intranet", true},
        {"auth.example.com", false},
        {"10.0.0.1", true},
        {"10.255.255.255", true},
        {"11.0.0.1", false},
        {"172.15.0.1", false},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"192.169.0.1", false},
        {"100.63.0.1", false},
        {"100.64.0.1", true},
        {"100.127.0.1", true},
        {"100.128.0.1", false},
        {"127.0.0.1", true},
        {"169.254.3.4", true},
        {"8.8.8.8", false},
        {"::1", true},
        {"[::1]", true},
        {"fe80::1", true},
        {"[FE80::1]", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"fd00::1", true},
        {"fc00::1", true},
        {"fe00::1", false},
        {"2001:db8::1", false},
        {"::", false},
        {"1.2.3", false},           // not an IPv4 literal, and it has dots
        {"256.1.1.1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ServerAddress::isPrivateHost(QString::fromLatin1(c.host)), c.isPrivate);
    }
}

TEST(ServerAddress, EveryIpLiteralAllowsCleartextButOnlyPrivateNamesDo)
{
    const struct {
        const char *host;
        bool isIp;
        bool allowsCleartext;
    } cases[] = {
        {"203.0.113.9", true, true},
        {"2001:db8::1", true, true},
        {"[2001:db8::1]", true, true},
        {"fec0::1", true, true},
        {"::ffff:8.8.8.8", true, true},
        {"1.2.3", false, false},
        {"1.2.3.4.5", false, false},
        {"1.2.3.256", false, false},
        {"1.2.3.-4", false, false},
        {"1.2.3.1234", false, false},
        {"0x7f.0.0.1", false, false},
        {"intranet", false, true},
        {"auth.example.com", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ServerAddress::isIpAddress(QString::fromLatin1(c.host)), c.isIp);
        EXPECT_EQ(ServerAddress::allowsCleartext(QString::fromLatin1(c.host)), c.allowsCleartext);
    }
    EXPECT_FALSE(ServerAddress::isIpAddress(QStringLiteral("fe80::1%eth0")));   // no zone ids
    EXPECT_FALSE(ServerAddress::isIpAddress(QStringLiteral("2001:db8::g")));
}

TEST(ServerAddress, AllowsHttpsAlwaysHttpWhereCleartextIsAllowedAndNothingElse)
{
    const struct {
        const char *url;
        bool allowed;
        bool cleartext;
    } cases[] = {
        {"https://auth.example.com", true, false},
        {"HTTPS://8.8.8.8", true, false},
        {"http://auth.example.com", false, true},
        {"HTTP://192.168.0.10:8080", true, true},
        {"http://[2001:db8::1]/", true, true},
        {"ftp://10.0.0.1", false, false},
        {"auth.example.com", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServerAddress::isAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed);
        EXPECT_EQ(ServerAddress::isCleartext(QString::fromLatin1(c.url)), c.cleartext);
    }
    // The bracket is never closed, so this is no valid URL. The answer is a plain false, not an
    // exception.
    EXPECT_FALSE(ServerAddress::isCleartext(QStringLiteral("http://[zz")));
}

TEST(ServerAddress, ResolvesATypedAddressWithoutTheNetworkWhenNoProbeIsNeeded)
{
    // No row needs a probe: either a scheme was typed or the host is a public name, which gets
    // https. The base URL loses a default port, trailing slashes, the query and the fragment, but
    // keeps a path such as /tenant.
    const struct {
        const char *typed;
        const char *baseUrl;
    } cases[] = {
        {"  auth.example.com  ", "https://auth.example.com"},
        {"Auth.Example.com:443/tenant/", "https://auth.example.com/tenant"},
        {"auth.example.com:8443", "https://auth.example.com:8443"},
        {"HTTP://LocalHost:80/", "http://localhost"},
        {"http://203.0.113.9:8080/api?x=1#y", "http://203.0.113.9:8080/api"},
        {"http://[FD00::1]", "http://[fd00::1]"},
        {"HTTPS://auth.example.com//", "https://auth.example.com"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The task is inspected before runTask gets it, since waiting there could hide a network
        // request, and the move leaves nothing behind to ask.
        auto task = ServerAddress::resolve(QString::fromLatin1(c.typed));
        EXPECT_TRUE(task.isReady());   // answered at once: nothing was asked over the network
        EXPECT_EQ(test::runTask(std::move(task)), c.baseUrl);
    }
}

TEST(ServerAddress, RefusesEmptyUnreadableAndInsecureAddresses)
{
    // Gives the message of the FormatError, or a text that matches no expectation when nothing was
    // thrown. An InsecureServerException is not caught here, so the two kinds of refusal cannot be
    // confused.
    const auto formatErrorOf = [](const char *typed) -> std::string {
        try {
            test::runTask(ServerAddress::resolve(QString::fromUtf8(typed)));
        } catch (const FormatError &error) {
            return error.what();
        }
        return "no format error";
    };
    EXPECT_EQ(formatErrorOf("   "), "empty address");
    EXPECT_EQ(formatErrorOf("https://"), "not an address");
    EXPECT_EQ(formatErrorOf("exa mple.com"), "not an address");
    // 99999 is above 65535, the highest port number.
    EXPECT_EQ(formatErrorOf("host:99999"), "not an address");

    // The ftp address on a private host is refused too: the exemption for private hosts covers
    // http and no other scheme.
    for (const char *typed : {"http://auth.example.com", "ftp://10.0.0.1", "FTP://files.example.com"}) {
        SCOPED_TRACE(typed);
        EXPECT_THROW(test::runTask(ServerAddress::resolve(QString::fromLatin1(typed))), InsecureServerException);
    }
    EXPECT_EQ(QString::fromStdString(InsecureServerException().what()),
              "Only an IP address or a server on your private network can use http://. Use https:// for this "
              "address.");
}

// A self-signed certificate for 127.0.0.1, made fresh for each run.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// Builds the certificate with OpenSSL and hands it to Qt as PEM text, because Qt can load
// certificates and keys but not create them.
LoopbackCertificate makeLoopbackCertificate()
{
    // The smart pointers carry OpenSSL's own free functions, so the key and the certificate are
    // released when the function returns.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // The version field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extensions added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago to an hour ahead, so the current time lies well inside the period.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                               -1, 0);
    // The issuer equals the subject, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject for the same reason. The extension
    // builder takes its details from this context.
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // The alternative name lets the host check succeed for the address 127.0.0.1. CA:TRUE lets the
    // certificate act as the authority that vouches for itself once it is in the trusted list.
    for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the original still belongs to this loop and has to be
        // freed.
        X509_add_ext(cert.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers every field and extension set above. A later
    // change would invalidate it.
    X509_sign(cert.get(), key.get(), EVP_sha256());

    // Runs a PEM writer into a memory buffer. The data pointer refers to memory owned by that
    // buffer, so the bytes are copied into the QByteArray before the buffer is freed.
    const auto pem = [](const auto &write) {
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        write(bio.get());
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, size);
    };
    return {
        QSslCertificate(pem([&](BIO *bio) { PEM_write_bio_X509(bio, cert.get()); })),
        QSslKey(pem([&](BIO *bio) { PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
                QSsl::Ec),
    };
}

// Trusts one certificate for the life of the test, as a real server's CA would be trusted.
class TrustedCertificate {
public:
    // Keeps the previous default and changes a copy, so the other TLS settings stay as they were.
    // The default applies to the whole process, which is why the client inside resolve() picks it
    // up without being given anything.
    explicit TrustedCertificate(const QSslCertificate &certificate) : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration configuration = m_saved;
        configuration.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    // Puts the old default back even when an assertion leaves the test early, so later tests do
    // not trust this certificate.
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

TEST(ServerAddress, ProbeTakesHttpsWhenAnythingAnswersThere)
{
    const LoopbackCertificate tls = makeLoopbackCertificate();
    ASSERT_FALSE(tls.certificate.isNull());
    ASSERT_FALSE(tls.key.isNull());
    // Has to be in place before resolve() runs. Otherwise the handshake would fail on an unknown
    // issuer and the result would be http.
    const TrustedCertificate trusted(tls.certificate);

    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(tls.certificate);
    configuration.setPrivateKey(tls.key);
    server.setSslConfiguration(configuration);
    int requests = 0;
    // This signal comes once the socket is in the queue. With QSslServer, newConnection can arrive
    // before the handshake is done, when nextPendingConnection() has nothing to return.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            ++requests;
            // Any status counts as an answer.
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

    const QString typed = QStringLiteral("127.0.0.1:%1/tenant/").arg(server.serverPort());
    EXPECT_EQ(test::runTask(ServerAddress::resolve(typed)), QStringLiteral("https://127.0.0.1:%1/tenant").arg(server.serverPort()));
    // One request settles the matter: a 404 is enough to choose https, and the probe does not ask
    // again.
    EXPECT_EQ(requests, 1);
}

TEST(ServerAddress, ProbeFallsBackToHttpWhenTheConnectionIsRefused)
{
    // Listening briefly yields a port number that was free. Once the server is closed, a
    // connection to that port is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    // Nothing listens for http on this port either, so the fallback is chosen without first
    // checking that http works.
    EXPECT_EQ(test::runTask(ServerAddress::resolve(QStringLiteral("localhost:%1").arg(port))),
              QStringLiteral("http://localhost:%1").arg(port));
}

TEST(ServerAddress, ProbeFallsBackToHttpWhenTheServerSpeaksNoTls)
{
    // A plain-http server: the TLS handshake fails, and certificate problems are never waved through.
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // What arrives is the opening of a TLS handshake, not an HTTP request. The plain text
            // sent back cannot be read as TLS, so the client's handshake fails.
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

    EXPECT_EQ(test::runTask(ServerAddress::resolve(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()))),
              QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
}

TEST(ServerAddress, ProbeGivesUpOnASilentServerAtItsLimit)
{
    QTcpServer silent;   // accepts, then never says a word
    // Collects the accepted sockets so that the connections can be counted. They stay open, so the
    // client sees neither an answer nor a close.
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] { held.append(silent.nextPendingConnection()); });
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    QElapsedTimer elapsed;
    elapsed.start();
    // The second argument is the probe's time limit, shortened here to keep the test quick.
    EXPECT_EQ(test::runTask(ServerAddress::resolve(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), 300ms)),
              QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    // 285 is 300 ms less 5%. The lower bound shows that the probe waited for its limit and did not
    // fail early.
    EXPECT_GE(elapsed.elapsed(), 285);   // coarse timers may fire up to 5% early
    // One connection only: after the limit, the server is not tried a second time.
    EXPECT_EQ(held.size(), 1);
}

// A probe still underway when the program quits once held its HTTP client, and the client's
// worker thread, past the end of the event loop.
TEST(ServerAddress, QuittingEndsAProbeWhileTheEventLoopRuns)
{
    QTcpServer silent;
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] { held.append(silent.nextPendingConnection()); });
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::optional<QString> resolved;
    // The captures live in the lambda object, not in the coroutine, so the lambda has a name and
    // outlives the task. A temporary would leave dangling references after the first suspension.
    const auto probe = [&]() -> QCoro::Task<> {
        // With a limit of an hour, the timeout cannot be what ends this probe.
        resolved = co_await ServerAddress::resolve(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), 1h);
    };
    auto resolving = probe();
    // Waits until the server has accepted the connection, which proves that the probe is underway
    // before quitting begins.
    ASSERT_TRUE(test::waitUntil([&] { return !held.isEmpty(); }));

    // Queued on a timer because quit() has no effect before exec() is running. At zero delay it
    // fires as soon as the loop starts.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The value must be there by the time exec() returns. Quitting counts as no answer from https,
    // so the probe ends in the usual http fallback.
    EXPECT_EQ(resolved, QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
}

} // namespace
} // namespace quillmar
