// Push delivery: from the POST to the channel URI until the request model holds the request
// fetched from the fake organisation server, through the real loopback endpoint, push layer,
// window, host channel and the module's push service. The server's own time is measured as
// the same fetch made directly.
#include "bench_figures.h"

#include "app_window.h"
#include "wns/loopback_push_runtime.h"
#include "wns/push_layer.h"

#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "models/challenge_model.h"
#include "push/push_service.h"

#include "support/device_stack.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_org_server.h"
#include "support/fake_toast_notifications.h"
#include "fake_title_bar_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroTask>

#include <cstdio>

using namespace quillmar;
using namespace quillmar::host;

namespace {

constexpr int kPushes = 300;
const QString kGetChallenge = QStringLiteral("/authentication/push/getChallenge");

class BuiltInRuntime final : public wns::RuntimeBootstrapper {
public:
    wns::Status initialize() override { return 0; }
    void shutdown() override {}
};

class Unpackaged final : public PackageIdentity {
public:
    bool isPackaged() override { return false; }
};

// A deployment of the fake server that trusts this device's key.
Deployment enroll(test::DeviceStack &device, test::FakeOrgServer &server)
{
    const QString id = QStringLiteral("d1");
    const QString alias = deviceKeyAlias(id, DeviceKeyKind::api);
    device.keyHost.addKey(alias);
    server.trustDeviceKey(device.keyHost.spkiBase64(alias));
    Deployment deployment;
    deployment.id = id;
    deployment.baseUrl = server.baseUrl();
    deployment.orgIds = {5};
    deployment.kind = EnrollmentKind::platform;
    deployment.orgName = QStringLiteral("Org");
    deployment.apiKeyId = Signing::keyIdFromSpkiBase64(device.keyHost.spkiBase64(alias));
    deployment.apiPublicKey = device.keyHost.spkiBase64(alias);
    deployment.status = DeploymentStatus::active;
    device.storage.values.insert(DeploymentRegistry::storageKey,
                                 QString::fromStdString(Json::array({deployment.toJson()}).dump()));
    QCoro::waitFor(device.registry.load());
    return deployment;
}

template<typename Condition> bool runUntil(Condition condition)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition()) {
        if (limit.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    test::DeviceStack device;
    test::FakeOrgServer server{device.clock};
    const Deployment deployment = enroll(device, server);
    server.answer(kGetChallenge, test::ServerAnswer::json(200, {{"status", "pending"}, {"ttlSeconds", 60}, {"secondsRemaining", 50}}));

    BuiltInRuntime bootstrapper;
    Unpackaged package;
    wns::PushLayer push(bootstrapper, package, std::make_shared<wns::LoopbackPushRuntime>());
    push.Initialize();
    test::FakeTitleBarTheme theme;
    test::FakeToastNotifications toasts;
    test::FakeAppLifecycle lifecycle;
    ChallengeModel challenges(device.registry, device.enrollment);
    std::unique_ptr<PushService> service;
    const ModuleLoad load = [&](const QString &) -> ModuleEntryFunction {
        return [&](engine::Engine &engine, const std::vector<std::string> &) {
            service = std::make_unique<PushService>(
                device.registry, challenges, [](QString, qint64) -> QCoro::Task<> { co_return; }, [] { return false; },
                PushPlatform{engine.messenger(), toasts, nullptr, lifecycle, device.storage, device.clock});
            return 0;
        };
    };
    AppWindow window(EngineProject{}, AppWindowServices{push, theme, load});
    if (!window.Create(QStringLiteral("Quillmar"), {}, {680, 720}) || !service)
        return 1;
    QCoro::waitFor(service->start());
    if (!service->wnsPush() || !service->wnsPush()->channelUri()) {
        std::fputs("no push channel\n", stderr);
        return 1;
    }
    const QUrl channel(*service->wnsPush()->channelUri());

    QNetworkAccessManager network;
    auto api = device.registry.apiFor(deployment);
    std::vector<double> delivery;
    std::vector<double> direct;
    for (int n = 0; n < kPushes; ++n) {
        const QString id = QStringLiteral("c-%1").arg(n);
        const Json payload = {{"data",
                               {{"challenge_id", id.toStdString()},
                                {"fetch_token", "ft"},
                                {"org_id", 5},
                                {"flow", "push"},
                                {"base_url", server.baseUrl().toStdString()}}}};
        QNetworkRequest request(channel);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setRawHeader("X-WNS-Type", "wns/raw");
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(payload.dump())));
        const bool held = runUntil([&] {
            return challenges.phase() == SheetPhase::ready && challenges.envelope() && challenges.envelope()->challengeId == id;
        });
        delivery.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!held) {
            std::fprintf(stderr, "push %d did not arrive\n", n);
            return 1;
        }
        runUntil([&] { return reply->isFinished(); });
        challenges.close();

        timer.restart();
        QCoro::waitFor(api->getChallenge(id, QStringLiteral("ft"), QStringLiteral("push"), 5));
        direct.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("Push delivery (POST to the channel URI until the request model holds the fetched request)\n");
    bench::printFigure("delivery", delivery);
    bench::printFigure("server's own time (the same fetch, direct)", direct);
    const double beyond = bench::percentile(delivery, 0.95) - bench::percentile(direct, 0.95);
    std::printf("  p95 beyond the server's own time: %.2f ms\n", beyond);
    bench::printVerdict("request held within 50 ms p95 beyond the server's time", beyond <= 50);
    service.reset();
    push.Shutdown();
    return 0;
}
