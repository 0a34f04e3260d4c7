// Push delivery: from the POST to the channel URI until the push sheet shows the request fetched
// from the fake organisation server, through the real loopback endpoint, push layer, window,
// host channels, the module's services and the push overlay over the navigator. The server's
// own time is measured as the same fetch made directly.
#include "bench_figures.h"

#include "app_window.h"
#include "wns/loopback_push_runtime.h"
#include "wns/push_layer.h"

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "enrollment/invite_payload.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_request_view.h"
#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/timer_source.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_deep_links.h"
#include "support/fake_device_info.h"
#include "support/fake_hello_signing_keys.h"
#include "support/fake_org_server.h"
#include "support/fake_preferences.h"
#include "support/fake_protected_storage.h"
#include "support/fake_qr_scanner.h"
#include "support/fake_toast_notifications.h"
#include "support/fake_url_launcher.h"
#include "support/fake_user_verification.h"
#include "fake_title_bar_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <QCoroTask>

#include <cstdio>
#include <functional>

using namespace quillmar;
using namespace quillmar::host;

namespace {

// Enough runs for a steady tail: with 300 samples percentile() takes index 0.95 * 299 + 0.5, cut
// to 284, so 15 slower runs lie above the p95 figure.
constexpr int kPushes = 300;
// The invite, each push payload and the direct fetch all carry this id, so a push names the
// organisation that was enrolled.
constexpr qint64 kOrgId = 5;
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

// Notes when a request's view is first painted: the moment the sheet shows it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const ChallengeModel &model) : m_model(model) {}

    // Arms the filter for one request. It must run before the push is posted, as the flag still
    // holds the previous request's paint.
    void expect(const QString &challengeId)
    {
        m_challengeId = challengeId;
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the paint event before the view does, but runUntil reads the flag only
        // once processEvents has returned, when the view has handled it. Comparing the id keeps a
        // late repaint of an earlier request from counting.
        if (event->type() == QEvent::Paint && !m_painted && qobject_cast<PushRequestView *>(watched)
            && m_model.envelope() && m_model.envelope()->challengeId == m_challengeId) {
            m_painted = true;
        }
        // False lets the event go on to its widget; this filter only watches.
        return false;
    }

private:
    const ChallengeModel &m_model;
    QString m_challengeId;
    bool m_painted = false;
};

// Runs the event loop by hand until the condition holds, or gives false after about ten seconds.
// The condition is tried first and again after each pass over the events, so it may also take
// measurements, as the push loop does with `held`.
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

// The module as the program's entry builds it, on fakes for what the host's plug-ins would
// give, with the push overlay over an empty navigator.
struct Module {
    // The fakes come before the services and the state built on them, so that even without the
    // explicit resets in main they are destroyed last.
    test::FakeClock clock;
    test::FakePreferences prefs;
    test::FakeProtectedStorage storage;
    test::FakeUserVerification verification;
    test::FakeHelloSigningKeys hello;
    test::FakeDeviceInfo deviceInfo;
    test::FakeDeepLinks links;
    test::FakeToastNotifications toasts;
    test::FakeAppLifecycle lifecycle;
    test::FakeClipboard clipboard;
    test::FakeUrlLauncher launcher;
    QtTimerSource timers;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppState> state;
    // Not owned: it belongs to the root widget's tree once start() has laid it out, and dangles
    // after that tree is gone.
    PushOverlayHost *overlay = nullptr;

    // Runs as the module's entry function, called with the window's engine; main tells from
    // `services` being set that it has run.
    int start(engine::Engine &engine)
    {
        // In place before the services and the state are built, as both are given these
        // preferences.
        prefs.setBool(QStringLiteral("quillmar_install_sentinel_v1"), true);
        services = std::make_unique<AppServices>(AppPlatform{engine.messenger(), storage, prefs, verification, hello,
                                                             deviceInfo, links, toasts, nullptr, lifecycle, clock});
        state = std::make_unique<AppState>(storage, prefs, verification, clock);
        auto root = std::make_unique<QWidget>();
        new ThemeScope(root.get(), AppTheme::dark());
        auto *context = new ScreenContext(
            *services, *state,
            ScreenPlatform{clipboard, launcher, [] { return std::make_unique<test::FakeQrScanner>(); }, timers}, *root);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        overlay = new PushOverlayHost(*context, new Navigator);
        layout->addWidget(overlay);
        // The view takes the whole widget tree here; `overlay` stays usable as a plain pointer
        // into it.
        engine.view().setRootWidget(std::move(root));
        return 0;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Nothing of this user is touched: the device key lives in a home of the benchmark's own.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        // Set before QApplication and the server thread exist, so that whatever looks up these
        // folders later finds the temporary ones.
        qputenv(name, folder.toLocal8Bit());
    }
    QApplication application(argc, argv);
    Module module;
    // The server answers from a thread of its own, as a real one would from elsewhere: the
    // window's drawing does not hold its answers back.
    QThread serverThread;
    serverThread.start();
    QObject serverSide;
    serverSide.moveToThread(&serverThread);
    // Blocks until the work is done, so the work may capture locals by reference and its results
    // can be read straight after. It needs the server thread's event loop running, and would
    // deadlock if called from that thread.
    const auto onServer = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&serverSide, work, Qt::BlockingQueuedConnection);
    };
    std::unique_ptr<test::FakeOrgServer> server;
    onServer([&] {
        // Made inside onServer so that what it creates belongs to the server thread; it is
        // destroyed there too.
        server = std::make_unique<test::FakeOrgServer>(module.clock);
        server->answer(kGetChallenge,
                       test::ServerAnswer::json(200, {{"status", "pending"}, {"ttlSeconds", 60}, {"secondsRemaining", 50}}));
    });
    const QString baseUrl = server->baseUrl();

    BuiltInRuntime bootstrapper;
    Unpackaged package;
    wns::PushLayer push(bootstrapper, package, std::make_shared<wns::LoopbackPushRuntime>());
    push.Initialize();
    test::FakeTitleBarTheme theme;
    const ModuleLoad load = [&](const QString &) -> ModuleEntryFunction {
        return [&](engine::Engine &engine, const std::vector<std::string> &) { return module.start(engine); };
    };
    {
        // The inner block ends the window's life before the push layer is shut down and the server
        // stopped.
        AppWindow window(EngineProject{}, AppWindowServices{push, theme, load});
        if (!window.Create(QStringLiteral("Quillmar"), {}, {680, 720}) || !module.services)
            return 1;
        AppServices &services = *module.services;
        QCoro::waitFor(services.start());

        // An enrolled deployment whose device key the host holds and the server trusts.
        DeploymentRegistry &registry = services.registry();
        const QString id = DeploymentRegistry::newDeploymentId();
        const DevicePublicKey key = QCoro::waitFor(registry.ensureKeys(id));
        // The server has to know the key before the first fetch made with it.
        onServer([&] { server->trustDeviceKey(key.publicKey); });
        InvitePayload invite;
        invite.token = QStringLiteral("invite");
        invite.orgId = kOrgId;
        invite.kind = EnrollmentKind::platform;
        invite.baseUrl = baseUrl;
        invite.orgName = QStringLiteral("Org");
        // The key was made under this same id, which ties the stored deployment to the key the
        // server trusts.
        const Deployment deployment = QCoro::waitFor(registry.upsert(key, id, QStringLiteral("Desk"), invite.toDeployment(id)));

        // The channel URI comes up through the event loop. Each test guards the next, and their
        // success is what allows the dereference below.
        if (!runUntil([&] { return services.push().wnsPush() && services.push().wnsPush()->channelUri() && window.isVisible(); })) {
            std::fputs("no push channel\n", stderr);
            return 1;
        }
        const QUrl channel(*services.push().wnsPush()->channelUri());
        ChallengeModel &challenges = services.challenges();
        FirstPaint firstPaint(challenges);
        application.installEventFilter(&firstPaint);

        QNetworkAccessManager network;
        auto api = registry.apiFor(deployment);
        // The first three are counted from the same start, so each includes the one before: 5 ms
        // arrived, 12 held and 15 shown means 3 ms from held to shown. `direct` has a start of its
        // own.
        std::vector<double> arrived;
        std::vector<double> held;
        std::vector<double> shown;
        std::vector<double> direct;
        for (int n = 0; n < kPushes; ++n) {
            const QString challengeId = QStringLiteral("c-%1").arg(n);
            const Json payload = {{"data",
                                   {{"challenge_id", challengeId.toStdString()},
                                    {"fetch_token", "ft"},
                                    {"org_id", kOrgId},
                                    {"flow", "push"},
                                    {"base_url", baseUrl.toStdString()}}}};
            QNetworkRequest request(channel);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
            request.setRawHeader("X-WNS-Type", "wns/raw");
            firstPaint.expect(challengeId);
            QElapsedTimer timer;
            // Started before the payload is serialised and posted, so both count towards the
            // delivery.
            timer.start();
            std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(payload.dump())));
            // Connecting after the post misses nothing, since no events have run in between. The
            // signal may come several times for one push; the size test keeps the first: in push 3
            // the list grows from 3 to 4 and later signals are passed over. The lambda refers to
            // locals of this round, so it must be disconnected before the round ends.
            const QMetaObject::Connection arrival = QObject::connect(&challenges, &ChallengeModel::changed, [&] {
                if (arrived.size() == std::size_t(n) && challenges.envelope() && challenges.envelope()->challengeId == challengeId)
                    arrived.push_back(double(timer.nsecsElapsed()) / 1e6);
            });
            // Also samples the model between event passes, so `held` can be late by up to one
            // pass. It is noted before the paint is tested, so a request fetched and painted in
            // one pass still gets both figures.
            const bool ready = runUntil([&] {
                if (held.size() == std::size_t(n) && challenges.phase() == SheetPhase::ready && challenges.envelope()
                    && challenges.envelope()->challengeId == challengeId)
                    held.push_back(double(timer.nsecsElapsed()) / 1e6);
                return firstPaint.painted();
            });
            shown.push_back(double(timer.nsecsElapsed()) / 1e6);
            QObject::disconnect(arrival);
            // After push n each list must hold n + 1 values; otherwise the figures would no longer
            // describe the same pushes.
            if (!ready || held.size() != std::size_t(n + 1) || arrived.size() != std::size_t(n + 1)) {
                std::fprintf(stderr, "push %d was not shown\n", n);
                return 1;
            }
            runUntil([&] { return reply->isFinished(); });
            challenges.close(challengeId);
            // The sheet has to be gone before the next push, so that every push is timed from a
            // hidden sheet.
            runUntil([&] { return !module.overlay->isShowing(); });
            // What the program's event loop would have deleted by now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            timer.restart();
            // Fetched in the same round with the same id and token, so both figures are taken
            // under like conditions and have equally many samples.
            QCoro::waitFor(api->getChallenge(challengeId, QStringLiteral("ft"), QStringLiteral("push"), kOrgId));
            direct.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The filter reads the challenge model, which goes away with the services below.
        application.removeEventFilter(&firstPaint);

        std::printf("Push delivery (POST to the channel URI until the push sheet shows the fetched request)\n");
        bench::printFigure("request handed to the model", arrived);
        bench::printFigure("request fetched and held by the model", held);
        bench::printFigure("request shown on the push sheet", shown);
        bench::printFigure("server's own time (the same fetch, direct)", direct);
        // A difference of two percentiles, not a percentile of differences: 31 ms shown and 6 ms
        // direct give 25 ms beyond.
        const double beyond = bench::percentile(shown, 0.95) - bench::percentile(direct, 0.95);
        std::printf("  p95 beyond the server's own time: %.2f ms\n", beyond);
        // The verdict is only printed; a missed target leaves the exit code at 0.
        bench::printVerdict("request shown within 50 ms p95 beyond the server's time", beyond <= 50);
        // Waited for while the window, its engine and the event loop still work.
        QCoro::waitFor(services.dispose());
        // Before the window: the services talk to the host over the engine's messenger.
        module.state.reset();
        module.services.reset();
    }
    push.Shutdown();
    // Must come before quit(): once the thread's loop has ended, onServer would wait for ever.
    onServer([&] { server.reset(); });
    serverThread.quit();
    serverThread.wait();
    return 0;
}
