#pragma once

#include "crypto/signing_texts.h"

#include "support/device_stack.h"
#include "support/fake_org_server.h"
#include "support/fake_wns_host.h"
#include "support/run_task.h"

#include <QTimerEvent>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quillmar::test {

// One organisation server on 127.0.0.1, the host's key store and push channel on the host
// end of a paired messenger, and a registry of deployments whose keys that server trusts.
class PushFixture : public ::testing::Test, protected DeviceStack {
protected:
    PushFixture()
    {
        // The server takes channel addresses and answers unless a test says otherwise.
        for (const char *path :
             {"/api/v1/device/pushToken/refresh", "/authentication/push/respond", "/ad/RespondMFAChallenge"})
            server.answer(QString::fromLatin1(path), ServerAnswer{});
    }

    // A deployment of the fake server whose api key the host holds and the server trusts,
    // stored and loaded into the registry with the ones stored before.
    Deployment enroll(const QString &id, QList<qint64> orgIds, DeploymentStatus status = DeploymentStatus::active,
                      std::optional<QString> baseUrl = std::nullopt)
    {
        const QString alias = deviceKeyAlias(id, DeviceKeyKind::api);
        keyHost.addKey(alias);
        server.trustDeviceKey(keyHost.spkiBase64(alias));
        Deployment deployment;
        deployment.id = id;
        deployment.baseUrl = baseUrl.value_or(server.baseUrl());
        deployment.orgIds = std::move(orgIds);
        deployment.kind = EnrollmentKind::platform;
        deployment.orgName = QStringLiteral("Org ") + id;
        deployment.apiKeyId = Signing::keyIdFromSpkiBase64(keyHost.spkiBase64(alias));
        deployment.apiPublicKey = keyHost.spkiBase64(alias);
        deployment.status = status;
        store(deployment);
        return deployment;
    }

    void store(const Deployment &deployment)
    {
        Json list = Json::array();
        for (const Deployment &known : registry.all())
            list.push_back(known.toJson());
        list.push_back(deployment.toJson());
        storage.values.insert(QStringLiteral("deployments_v1"), QString::fromStdString(list.dump()));
        runTask(registry.load());
    }

    // The server's own form of a base URL, named differently so it counts as another server.
    QString otherSpellingOfServer() const
    {
        return QString(server.baseUrl()).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    }

    // Runs one tick of a repeating timer now, as its interval passing would.
    static void fire(const QTimer *timer)
    {
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(const_cast<QTimer *>(timer), &tick);
    }

    FakeOrgServer server{clock};
};

} // namespace quillmar::test
