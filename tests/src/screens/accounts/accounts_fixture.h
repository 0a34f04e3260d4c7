#pragma once

#include "../screen_harness.h"

#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "widgets/q_button.h"
#include "widgets/snack_bar.h"
#include "widgets/text_link.h"

#include <gtest/gtest.h>

namespace quillmar::test {

// A screen harness with deployments stored as an earlier run left them, their keys trusted
// by the fake server.
struct AccountsFixture : ::testing::Test {
    struct Stored {
        QString id;
        QList<qint64> orgIds;
        DeploymentStatus status = DeploymentStatus::active;
        bool windowsHelloKey = false;
        QString orgName = QStringLiteral("Acme");
        QList<Json> accounts{};   // what the server lists; each names its "orgId"
    };

    // What the fake server keeps of one deployment's device, by its api key id.
    struct Server {
        bool windowsHelloKey = false;
        QList<Json> accounts;
        std::optional<ServerAnswer> failure{};   // answered in place of the list when set
    };

    AccountsFixture()
    {
        h.server.handle(QStringLiteral("/api/v1/device/accounts/list"), [this](const ReceivedRequest &request) {
            const QString keyId = QString::fromLatin1(request.header("X-Quillmar-Device-Key").value_or(""));
            const qint64 orgId = request.header("X-Quillmar-Device-Org").value_or("0").toLongLong();
            const auto found = servers.constFind(keyId);
            if (found == servers.cend())
                return ServerAnswer::json(401, {{"error", "device_revoked"}});
            if (found->failure)
                return *found->failure;
            Json list = Json::array();
            for (const Json &account : found->accounts) {
                if (account.value("orgId", orgId) == orgId)
                    list.push_back(account);
            }
            return ServerAnswer::json(200, {{"device", {{"deviceName", "Office PC"}, {"pushEnabled", true},
                                                        {"hasBiometricKey", found->windowsHelloKey}}},
                                            {"accounts", list}});
        });
    }

    void TearDown() override { SnackBar::hide(&h.window); }

    Deployment store(const Stored &stored)
    {
        const Deployment deployment =
            h.storeDeployment(stored.id, stored.orgName, stored.orgIds, stored.windowsHelloKey, stored.status);
        servers[*deployment.apiKeyId] = Server{stored.windowsHelloKey, stored.accounts};
        return deployment;
    }

    // Every widget of type W on the current route whose `label()` is `text`.
    template<typename W>
    QList<W *> labelled(const QString &text) const
    {
        QList<W *> found;
        for (W *widget : h.navigator->currentRoute()->page()->findChildren<W *>()) {
            if (widget->isVisibleTo(h.navigator) && widget->label() == text)
                found.append(widget);
        }
        return found;
    }

    QButton *button(const QString &label) const
    {
        const auto found = labelled<QButton>(label);
        return found.isEmpty() ? nullptr : found.first();
    }

    QString snack() const
    {
        const SnackBar *bar = SnackBar::current(&h.window);
        return bar ? bar->text() : QString();
    }

    ScreenHarness h;
    QHash<QString, Server> servers;
};

} // namespace quillmar::test
