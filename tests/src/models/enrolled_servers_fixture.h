#pragma once

#include "support/device_stack.h"
#include "support/fake_org_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

// Readable failures: QString as its text rather than its bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillmar::test {

// Two organisation servers on 127.0.0.1 that verify every device-signed request, with a real
// registry, server clients, device keys (the host's side faked with real keys) and
// enrollment service. Device and servers share one clock.
class EnrolledServersFixture : public ::testing::Test, protected DeviceStack {
protected:
    // A deployment on the server with these organisations, named orgName.
    Deployment enroll(FakeOrgServer &server, const QList<qint64> &orgIds, const QString &orgName)
    {
        const QString id = DeploymentRegistry::newDeploymentId();
        const DevicePublicKey key = runTask(registry.ensureKeys(id));
        server.trustDeviceKey(key.publicKey);
        InvitePayload invite;
        invite.token = QStringLiteral("invite");
        invite.orgId = orgIds.constFirst();
        invite.kind = EnrollmentKind::platform;
        invite.baseUrl = server.baseUrl();
        invite.orgName = orgName;
        runTask(registry.upsert(key, id, QStringLiteral("Desk"), invite.toDeployment(id)));
        return runTask(registry.update(id, [&](const Deployment &stored) {
            Deployment withOrgs = stored;
            for (const qint64 orgId : orgIds)
                withOrgs = withOrgs.withOrg(orgId);
            return withOrgs;
        }));
    }

    // Answers the server's requests for the path organisation by organisation (the signed
    // requests name theirs in a header); an organisation without an answer gets 404.
    static void answerPerOrg(FakeOrgServer &server, const QString &path, std::map<qint64, ServerAnswer> answers)
    {
        server.handle(path, [answers = std::move(answers)](const ReceivedRequest &request) {
            const qint64 orgId = request.header("X-Quillmar-Device-Org").value_or("0").toLongLong();
            const auto found = answers.find(orgId);
            return found != answers.end() ? found->second : ServerAnswer::json(404, {{"error", "not_found"}});
        });
    }

    // The org ids of the server's requests for the path, in the order they came.
    static QList<qint64> orgsAsked(const FakeOrgServer &server, const QString &path)
    {
        QList<qint64> orgs;
        for (const ReceivedRequest &request : server.received()) {
            if (request.path == path)
                orgs.append(request.header("X-Quillmar-Device-Org").value_or("0").toLongLong());
        }
        return orgs;
    }

    FakeOrgServer alpha{clock};
    FakeOrgServer beta{clock};
};

} // namespace quillmar::test
