#pragma once

#include "support/device_stack.h"
#include "support/fake_device_endpoints.h"
#include "support/fake_org_server.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace quillmar::test {

// An enrollment service over real device keys (P-256 behind the host's channel, Windows
// Hello keys in memory) and real HTTP to a fake organisation server that verifies every
// signed request.
class EnrollmentFixture : public ::testing::Test, protected DeviceStack {
protected:
    static constexpr qint64 firstOrg = 7;

    // A usable invite for the fake server, known to it.
    InvitePayload addInvite(const QString &token, qint64 orgId = firstOrg, FakeDeviceEndpoints::Invite known = {})
    {
        known.orgId = orgId;
        endpoints->addInvite(token, known);
        InvitePayload invite;
        invite.token = token;
        invite.orgId = orgId;
        invite.kind = EnrollmentKind::platform;
        invite.baseUrl = server->baseUrl();
        invite.tenantId = 3;
        invite.orgName = QStringLiteral("Acme from the link");
        return invite;
    }

    Deployment enrollWith(const InvitePayload &invite)
    {
        const InspectedInvite inspected = runTask(enrollment.inspect(invite));
        return runTask(enrollment.enroll(inspected.details, inspected.invite)).deployment;
    }

    // A deployment enrolled with the fake server for each of the organisations, in order.
    Deployment enrolled(const QList<qint64> &orgs = {firstOrg})
    {
        Deployment deployment;
        for (const qint64 orgId : orgs)
            deployment = enrollWith(addInvite(QStringLiteral("invite-%1").arg(orgId), orgId));
        return deployment;
    }

    QString apiAlias(const Deployment &deployment) const { return deviceKeyAlias(deployment.id, DeviceKeyKind::api); }
    QString mfaAlias(const Deployment &deployment) const { return deviceKeyAlias(deployment.id, DeviceKeyKind::mfa); }

    // Runs the task and hands back the failure of type F it ends with.
    template<typename F, typename T>
    std::optional<F> failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const F &failure) {
            return failure;
        } catch (const std::exception &other) {
            ADD_FAILURE() << "another failure: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "no failure";
        return std::nullopt;
    }

    std::unique_ptr<FakeOrgServer> server = std::make_unique<FakeOrgServer>(clock);
    std::unique_ptr<FakeDeviceEndpoints> endpoints = std::make_unique<FakeDeviceEndpoints>(*server);
};

} // namespace quillmar::test
