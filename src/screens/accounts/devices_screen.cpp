/*
 * Lists the devices of an account and signs other devices out. What is visible follows from three
 * pieces of state, the last listing, an error text and the name of the running work, together with
 * the deployment in the registry: load(), revoke() and enableBiometric() change the state, and
 * rebuild() turns it into widgets. These three are coroutines, started by the constructor, the
 * refresh gesture or a tap, and hold a QPointer to the screen because it can be destroyed while
 * they wait. revoke() runs load() again after a sign-out, before it frees the controls.
 */
#include "screens/accounts/devices_screen.h"

#include "api/api_failure.h"
#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "crypto/device_key_exception.h"
#include "screens/accounts/device_card.h"
#include "screens/accounts/key_setup_texts.h"
#include "screens/accounts/pull_to_refresh.h"
#include "screens/accounts/scroll_column.h"
#include "screens/screens_log.h"
#include "security/biometrics.h"
#include "widgets/app_alert.h"
#include "widgets/app_background.h"
#include "widgets/back_link.h"
#include "widgets/info_banner.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

namespace quillmar {

namespace {

// Signing other devices out takes this computer's Windows Hello key, whatever else it offers.
QString helloLabel()
{
    return biometricLabel(BiometricKind::windowsHello);
}

QString setUpKeyFirstText()
{
    return QStringLiteral("Set up %1 approval on this computer first.").arg(helloLabel());
}

// m_working holds one of these words or a device id in decimal digits, so the words can't collide
// with an id.
const QString workingBio = QStringLiteral("bio");
const QString workingAll = QStringLiteral("all");

// A child centred horizontally, `above` below what precedes it.
QWidget *centred(QWidget *child, int above)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, above, 0, 0);
    layout->addStretch();
    layout->addWidget(child);
    layout->addStretch();
    return box;
}

} // namespace

DevicesScreen::DevicesScreen(ScreenContext &context, QString deploymentId, QWidget *parent)
    : QWidget(parent), m_context(context), m_deploymentId(std::move(deploymentId))
{
    auto *column = new ScrollColumn;
    m_scroll = column->scrollArea();
    QVBoxLayout *layout = column->layout();
    layout->setContentsMargins(20, 12, 20, 32);
    layout->setSpacing(0);

    auto *refreshing = new Spinner(22, 2);
    layout->addWidget(centred(refreshing, 0));
    // By now centred() has put the spinner into a box, so parentWidget() is that box and not the
    // column.
    m_pull = new PullToRefresh(m_scroll, refreshing->parentWidget(), [this] { return load(); });

    layout->addWidget(new BackLink(QStringLiteral("Settings")), 0, Qt::AlignLeft);
    layout->addSpacing(14);
    layout->addWidget(new StyledText(QStringLiteral("Devices"), TextRole::headlineSmall));
    layout->addSpacing(8);
    m_intro = new StyledText(QString(), TextRole::bodyMedium);
    m_intro->setColour(&AppColors::text2);
    layout->addWidget(m_intro);
    layout->addSpacing(20);

    m_errorBanner = new InfoBanner(QString(), AppIcon::error);
    layout->addWidget(m_errorBanner);
    m_loading = centred(new Spinner(28, 3), 40);
    layout->addWidget(m_loading);

    m_devices = new QWidget;
    auto *devices = new QVBoxLayout(m_devices);
    devices->setContentsMargins(0, 0, 0, 0);
    devices->setSpacing(0);
    m_bioBox = new QWidget;
    auto *bio = new QVBoxLayout(m_bioBox);
    bio->setContentsMargins(0, 0, 0, 16);
    bio->setSpacing(12);
    bio->addWidget(new InfoBanner(
        QStringLiteral("To sign out another device, this computer needs %1 approval set up.").arg(helloLabel()),
        AppIcon::fingerprint));
    m_bioSpinner = new Spinner(22, 2);
    bio->addWidget(centred(m_bioSpinner, 0));
    m_bioButton = new QButton(QStringLiteral("Set up ") + helloLabel(),
                              [this] { QCoro::connect(enableBiometric(), this, [] {}); },
                              QButtonOptions{.variant = QButtonVariant::secondary});
    bio->addWidget(m_bioButton);
    devices->addWidget(m_bioBox);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(10);
    devices->addLayout(m_cardsLayout);
    m_allSpinner = new Spinner(22, 2);
    devices->addWidget(centred(m_allSpinner, 18));
    // Has no action yet; rebuildCards() sets one that fits the state on every update.
    m_allLink = new TextLink(QStringLiteral("Sign out of all other phones"), {});
    m_allLink->setAlignment(Qt::AlignHCenter);
    devices->addSpacing(18);
    devices->addWidget(m_allLink);
    layout->addWidget(m_devices);
    layout->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppBackground(column));

    // Shows the loading state before the request starts. A QCoro task begins at once, so load()
    // runs up to its first wait, or to its end if there is nothing to ask, before the constructor
    // returns.
    rebuild();
    QCoro::connect(load(), this, [] {});
}

DevicesScreen::~DevicesScreen() = default;

// Looked up on each call and returned by value, so callers see the registry's present state and
// own their copy across a wait.
std::optional<Deployment> DevicesScreen::deployment() const
{
    return m_context.services().registry().byId(m_deploymentId);
}

// Empty both when this device is the only one and when no listing has arrived yet.
QList<SiblingDevice> DevicesScreen::otherDevices() const
{
    QList<SiblingDevice> others;
    if (m_siblings) {
        for (const SiblingDevice &device : m_siblings->devices) {
            if (!device.isSelf)
                others.append(device);
        }
    }
    return others;
}

// Ends with a new listing, with an error text, or, when the server has revoked this device, by
// leaving the screen. A failed reload keeps the old listing in m_siblings, but rebuild() hides it
// for as long as m_error is set.
QCoro::Task<> DevicesScreen::load()
{
    const auto found = deployment();
    if (!found || found->orgIds.isEmpty()) {
        // Nothing to ask a server about: say so rather than load for ever.
        m_error = found ? QStringLiteral("This computer is enrolled with no organization on this server. "
                                         "Remove it in Settings and enroll again.")
                        : QStringLiteral("This organization is no longer on this computer.");
        rebuild();
        co_return;
    }
    const qint64 orgId = found->orgIds.first();
    EnrollmentService &enrollment = m_context.services().enrollment();
    AccountsModel &accounts = m_context.accounts();
    const QPointer<DevicesScreen> self(this);

    std::optional<QString> failure;
    // C++ allows no co_await inside a catch handler, so the handler sets this flag and the waiting
    // is done after the try block.
    bool signedOut = false;
    try {
        auto listing = enrollment.listSiblings(*found, orgId);
        SiblingDevices siblings = co_await std::move(listing);
        if (!self)
            co_return;
        m_siblings = std::move(siblings);
        m_error.reset();
        rebuild();
        co_return;
    } catch (const DeviceRevokedFailure &) {
        // Handlers are tried in order, so the specific failures have to stand before ApiFailure
        // and std::exception, which would otherwise take them with a more general text.
        signedOut = true;
    } catch (const ServerFailure &error) {
        failure = error.status() == 404 ? QStringLiteral("This server does not support managing devices yet.")
                                        : error.message();
    } catch (const ApiFailure &error) {
        failure = error.message();
    } catch (const DeviceKeyException &error) {
        // Without a text the list would stay loading for ever.
        qCWarning(lcScreens) << "listing the devices failed:" << error.what();
        failure = QStringLiteral("This computer's key couldn't sign the request for the list. "
                                 "Scroll up at the top to try again.");
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "listing the devices failed:" << error.what();
        failure = QStringLiteral("Couldn't load the devices. Scroll up at the top to try again.");
    }

    if (signedOut) {
        try {
            auto handling = accounts.handleSignedOut(m_deploymentId, orgId);
            co_await std::move(handling);
        } catch (const std::exception &error) {
            // Just logged: the screen closes even if the local clean-up failed.
            qCWarning(lcScreens) << "forgetting a signed-out organisation failed:" << error.what();
        }
        if (!self)
            co_return;
        // Pops only when this screen is the current route, so that nothing lying above it is
        // closed in its place.
        if (Route *route = Route::of(this); route && route->isCurrent() && route->navigator())
            route->navigator()->pop();
        co_return;
    }
    if (!self)
        co_return;
    // Each handler that leads here has set a text, so the loading spinner gives way to the banner.
    m_error = failure;
    rebuild();
}

// Signs out one device, or all the others for nullopt, after asking. The device is taken by value
// and so lives in the coroutine, whatever a reload does to m_siblings while the question is open.
QCoro::Task<> DevicesScreen::revoke(std::optional<SiblingDevice> device)
{
    if (!deployment())
        co_return;
    const QPointer<DevicesScreen> self(this);
    // Taken now for both the question and the closing message, as the device is gone from the
    // listing by then.
    const QString name = device ? withoutBidiControls(device->deviceName) : QString();
    auto asking = device
        ? showAppAlert(this, QStringLiteral("Sign out ") + name + QStringLiteral("?"),
                       QStringLiteral("It will stop getting approval requests straight away. Do this if the phone is "
                                      "lost or isn't yours."),
                       {{QStringLiteral("Cancel"), false}, {QStringLiteral("Sign out"), true, true}})
        : showAppAlert(this, QStringLiteral("Sign out of your other phones?"),
                       QStringLiteral("They will stop getting approval requests straight away. Only this computer "
                                      "will be able to approve sign-ins."),
                       {{QStringLiteral("Cancel"), false}, {QStringLiteral("Sign out"), true, true}});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    // Looked up again, because the deployment may have changed or gone while the question was
    // open.
    const auto found = deployment();
    if (!found || found->orgIds.isEmpty())
        co_return;

    // From here on each path that still has a screen must reach setWorking(std::nullopt) at the
    // end, or the sign-out controls would stay inert.
    setWorking(device ? QString::number(device->deviceId) : workingAll);
    EnrollmentService &enrollment = m_context.services().enrollment();
    std::optional<QString> message;
    // Means that the other devices are out, unlike the flag of the same name in load(), which is
    // about this one.
    bool signedOut = false;
    try {
        auto revoking = enrollment.revokeSiblings(*found, found->orgIds.first(),
                                                  device ? std::optional(device->deviceId) : std::nullopt);
        switch (co_await std::move(revoking)) {
        case SiblingRevokeResult::biometricRequired:
            message = setUpKeyFirstText();
            break;
        case SiblingRevokeResult::biometricInvalid:
            message = QStringLiteral("%1 didn't verify. Try again.").arg(helloLabel());
            break;
        case SiblingRevokeResult::isThisPhone:
            message = QStringLiteral("To sign out this computer, remove the organization in Settings.");
            break;
        // A device the server no longer finds counts as signed out; the reload below takes it off
        // the list in both cases.
        case SiblingRevokeResult::done:
        case SiblingRevokeResult::notFound:
            signedOut = true;
            break;
        }
    } catch (const DeviceKeyException &error) {
        // Cancelling the prompt is the person's own choice, so it leaves `message` empty and
        // nothing is shown.
        if (error.failure() != DeviceKeyFailure::userCancelled)
            message = QStringLiteral("Couldn't confirm it's you. Try again.");
    } catch (const ApiFailure &error) {
        message = error.message();
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "signing a device out failed:" << error.what();
        message = QStringLiteral("Couldn't sign the device out. Try again.");
    }
    if (!self)
        co_return;
    if (signedOut) {
        // Reloads before the message, so the list already matches it. load() turns its failures
        // into the banner, and it may close the screen, hence the check that follows.
        auto reloading = load();
        co_await std::move(reloading);
        if (!self)
            co_return;
        message = device ? name + QStringLiteral(" was signed out.") : QStringLiteral("Your other phones were signed out.");
    }
    if (message)
        SnackBar::show(this, *message);
    setWorking(std::nullopt);
}

// Registers this computer's key for the deployment. Success shows no message: the closing
// setWorking() rebuilds from a fresh look at the registry, and the set-up box goes once
// hasBiometricKey is true there.
QCoro::Task<> DevicesScreen::enableBiometric()
{
    const auto found = deployment();
    if (!found)
        co_return;
    const QPointer<DevicesScreen> self(this);
    setWorking(workingBio);
    EnrollmentService &enrollment = m_context.services().enrollment();
    std::optional<QString> message;
    try {
        auto registering = enrollment.registerBiometricKey(*found);
        co_await std::move(registering);
    } catch (const ApiFailure &error) {
        message = error.message();
    } catch (const DeviceKeyException &error) {
        qCInfo(lcScreens) << "setting up the Windows Hello key failed:" << error.what();
        message = keySetupFailureText(error);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "setting up the Windows Hello key failed:" << error.what();
        message = QStringLiteral("Couldn't set up the key. Try again.");
    }
    if (!self)
        co_return;
    if (message)
        SnackBar::show(this, *message);
    setWorking(std::nullopt);
}

// Tells a computer that offers no verification at all from one where just the key is still to be
// set up.
QString DevicesScreen::signOutNeedsKeyText() const
{
    return m_context.state().biometricKind() == BiometricKind::none
        ? verificationMissingText()
        : setUpKeyFirstText();
}

// Changes m_working together with a rebuild, so spinners and buttons never lag behind it.
void DevicesScreen::setWorking(std::optional<QString> working)
{
    m_working = std::move(working);
    rebuild();
}

// Safe to repeat at any time: it starts no request and derives everything from the members and the
// registry.
void DevicesScreen::rebuild()
{
    const auto found = deployment();
    const QString label = found ? withoutBidiControls(found->label()) : QString();
    if (m_siblings) {
        // The count includes this device: two listed of at most five read "2 of 5 phones on your
        // account at", followed by the label.
        m_intro->setText(QString::number(m_siblings->devices.size()) + QStringLiteral(" of ")
                         + QString::number(m_siblings->maxDevices) + QStringLiteral(" phones on your account at ")
                         + label + QStringLiteral("."));
    } else {
        m_intro->setText(QStringLiteral("Phones that can approve your sign-ins at ")
                         + (found ? label : QStringLiteral("this organization")) + QStringLiteral("."));
    }

    m_errorBanner->setVisible(m_error.has_value());
    if (m_error)
        m_errorBanner->setText(*m_error);
    // Banner, loading spinner and list exclude each other: an error hides the other two, and the
    // spinner shows until the first listing arrives.
    m_loading->setVisible(!m_error && !m_siblings);
    m_devices->setVisible(!m_error && m_siblings);
    // The pointer refers to the local `found`, so rebuildCards() may use it during the call but
    // must not keep it.
    if (!m_error && m_siblings)
        rebuildCards(found ? &*found : nullptr);
}

// Needs m_siblings to be set, which rebuild() checks. A null deployment counts as one without a
// key.
void DevicesScreen::rebuildCards(const Deployment *deployment)
{
    const QList<SiblingDevice> others = otherDevices();
    const bool hasKey = deployment && deployment->hasBiometricKey;
    const bool idle = !m_working;

    // With no other device there is nothing to sign out, so the key isn't asked for.
    const bool needsKey = !hasKey && !others.isEmpty();
    m_bioBox->setVisible(needsKey);
    // Hides the spinner's whole box, margin included. An empty m_working equals no string, so the
    // idle state shows the button.
    m_bioSpinner->parentWidget()->setVisible(m_working == workingBio);
    m_bioButton->setVisible(m_working != workingBio);

    // Cards are kept by device id, so a button that holds the focus survives a reload.
    std::set<qint64> listed;
    for (const SiblingDevice &device : m_siblings->devices)
        listed.insert(device.deviceId);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (listed.contains(it->first)) {
            ++it;
        } else {
            // Deleting a widget also takes it out of its layout. erase() returns the next entry,
            // which is why `it` is advanced only for cards that stay.
            delete it->second;
            it = m_cards.erase(it);
        }
    }
    int index = 0;
    const QDateTime now = m_context.clock().now();
    for (const SiblingDevice &device : m_siblings->devices) {
        // A reference into the map: an id seen for the first time gets a null entry, and the
        // assignment below stores the new card in it.
        DeviceCard *&card = m_cards[device.deviceId];
        if (!card) {
            const qint64 id = device.deviceId;
            // The card captures the id, not the device, since each reload replaces m_siblings; the
            // tap looks the device up in the listing of that moment.
            card = new DeviceCard([this, id] {
                if (!m_siblings)
                    return;
                for (const SiblingDevice &candidate : m_siblings->devices) {
                    if (candidate.deviceId == id) {
                        QCoro::connect(revoke(candidate), this, [] {});
                        return;
                    }
                }
            });
        } else {
            // Taken out without being deleted and put back at its new place. If the order 3, 7
            // becomes 7, 3, card 7 moves to index 0 and card 3 then to index 1.
            m_cardsLayout->removeWidget(card);
        }
        m_cardsLayout->insertWidget(index++, card);
        card->show();   // a new card shows with this update, not an event later
        // While any work runs, `idle` is false and no card can start another sign-out; just the
        // card whose id is in m_working shows its spinner.
        card->update({.device = device,
                      .now = now,
                      .working = m_working == QString::number(device.deviceId),
                      .canSignOut = idle && hasKey});
    }

    // With a single other device its own button does the same, so the link needs at least two.
    const bool several = others.size() >= 2;
    m_allSpinner->parentWidget()->setVisible(several && m_working == workingAll);
    m_allLink->setVisible(several && m_working != workingAll);
    // While work runs a tap does nothing; with a key it asks to sign the others out, and without
    // one it explains what is missing.
    if (!idle)
        m_allLink->setOnTap({});
    else if (hasKey)
        m_allLink->setOnTap([this] { QCoro::connect(revoke(std::nullopt), this, [] {}); });
    else
        m_allLink->setOnTap([this] { SnackBar::show(this, signOutNeedsKeyText()); });
}

} // namespace quillmar
