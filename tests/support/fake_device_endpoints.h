#pragma once

#include "fake_org_server.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace quillmar::test {

// The enrollment, device and sign-in endpoints of one organisation server, kept in memory
// on a FakeOrgServer (which has already verified every device-signed request before these
// run). Invites are used once; a device is known by the key it registered, per
// organisation; e-mail sign-ins and browser sign-ins issue invites of their own, so their
// tokens enroll like any other.
class FakeDeviceEndpoints {
public:
    struct Invite {
        qint64 orgId = 0;
        QString reason = QStringLiteral("ok");
        std::optional<QString> email{};
        std::optional<QString> orgName{};
        std::optional<QString> orgHost{};
        std::optional<QString> baseUrl{};   // the server's own address, when it names one
        std::optional<qint64> tenantId{};
        bool used = false;
    };

    // What the server keeps of this device in one organisation.
    struct Membership {
        QString deviceName;
        bool pushEnabled = true;
        bool hasBiometricKey = false;
        nlohmann::ordered_json registration;   // the enrollment body as received
    };

    // A person who may sign in by e-mail and password. With a check, the password alone is not
    // enough: "email_code" wants the code, the other checks wait until approved.
    struct Person {
        QString email;
        QString password;
        qint64 orgId = 0;
        std::optional<QString> check{};
        QString code = QStringLiteral("123456");
        bool approved = false;
    };

    explicit FakeDeviceEndpoints(FakeOrgServer &server);

    void addInvite(const QString &token, Invite invite);
    const Invite *invite(const QString &token) const;
    void addAccount(qint64 orgId, nlohmann::ordered_json account);

    // The membership of the device whose api key has this id.
    const Membership *membership(const QString &keyId, qint64 orgId) const;
    QList<qint64> orgsOf(const QString &keyId) const;
    // The server lets the device go: its signed requests are refused as revoked from then on.
    void revoke(const QString &keyId) { m_revoked.append(keyId); }
    // Answers the path's requests for one organisation with this instead.
    void refuse(const QString &path, qint64 orgId, ServerAnswer answer);

    void addPerson(Person person);
    Person *person(const QString &email);
    // The code a sign-in page hands back once the person signed in; the exchange must bring
    // the verifier of this challenge.
    QString approveBrowserSignIn(const QString &codeChallenge, const QString &email, qint64 orgId);

private:
    struct BrowserGrant {
        QString challenge;
        QString email;
        qint64 orgId = 0;
    };
    struct Conversation {
        QString email;
    };

    void route(const QString &path, FakeOrgServer::Handler handler);
    ServerAnswer details(const ReceivedRequest &request);
    ServerAnswer enroll(const ReceivedRequest &request);
    ServerAnswer accounts(const QString &keyId, qint64 orgId);
    ServerAnswer changeMembership(const ReceivedRequest &request, const QString &keyId, qint64 orgId);
    ServerAnswer login(const ReceivedRequest &request);
    ServerAnswer exchange(const ReceivedRequest &request);
    ServerAnswer tokenFor(const QString &email, qint64 orgId);
    QString newTicket(const QString &email);

    FakeOrgServer &m_server;
    QHash<QString, Invite> m_invites;
    QHash<qint64, QList<nlohmann::ordered_json>> m_accounts;
    QHash<QString, QHash<qint64, Membership>> m_devices;   // api key id: org: membership
    QList<QString> m_revoked;
    QHash<std::pair<QString, qint64>, ServerAnswer> m_refusals;
    QList<Person> m_people;
    QHash<QString, Conversation> m_tickets;
    QHash<QString, BrowserGrant> m_grants;
    int m_issued = 0;
};

} // namespace quillmar::test
