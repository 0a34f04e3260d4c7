/*
 * Builds the settings column once and refills it in rebuild() from the app state, the push
 * channel, the server clock and the deployment registry. That happens on each show, and on change
 * signals while the screen is visible. Organisation cards are kept by deployment id and reused, so
 * a refill updates them in place. Card actions are mostly coroutines launched through start(); the
 * ones that call the enrollment service put a busy key on the cards and take it off by ticket.
 * After a wait they check a QPointer to the screen, and after a dialog they read the deployment
 * again, since either may have gone.
 */
#include "screens/settings/settings_screen.h"

#include "api/api_failure.h"
#include "app/app_services.h"
#include "app/app_state.h"
#include "app/app_version.h"
#include "app/screen_context.h"
#include "crypto/device_key_exception.h"
#include "screens/accounts/devices_screen.h"
#include "screens/accounts/key_setup_texts.h"
#include "screens/accounts/rename_sheet.h"
#include "screens/screens_log.h"
#include "screens/settings/about_card.h"
#include "screens/settings/deployment_card.h"
#include "screens/settings/security_card.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/sign_out_everything.h"
#include "screens/settings/theme_segments.h"
#include "widgets/app_alert.h"
#include "widgets/app_background.h"
#include "widgets/app_sheet.h"
#include "widgets/info_banner.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/q_card.h"
#include "widgets/section_label.h"
#include "widgets/setting_row.h"
#include "widgets/snack_bar.h"
#include "widgets/styled_text.h"
#include "widgets/thin_scroll_bar.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int sideMargin = 20;
constexpr int sectionGap = 26;
constexpr int cardGap = 12;

QString themeLineFor(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("Light appearance. Best in bright environments.");
    case AppThemeMode::dark:
        return QStringLiteral("Dark appearance. Recommended for OLED and low light.");
    case AppThemeMode::system:
        return QStringLiteral("Follows your system appearance automatically.");
    }
    return {};
}

// sentAgain matters only for tokenMissing, where it tells whether registering the token again
// worked.
QString testPushText(TestPushResult result, bool sentAgain)
{
    switch (result) {
    case TestPushResult::sent:
        return QStringLiteral("Test notification sent. It should arrive in a few seconds.");
    case TestPushResult::pushDisabled:
        return QStringLiteral("Push approvals are off for this computer. Turn them on first.");
    case TestPushResult::tokenMissing:
        return sentAgain ? QStringLiteral("The server didn't have a working notification token for this computer. "
                                          "It has been sent again. Try once more.")
                         : QStringLiteral("The server didn't have a working notification token for this computer, "
                                          "and it could not be sent again.");
    case TestPushResult::tooMany:
        return QStringLiteral("Too many test notifications. Wait a few minutes.");
    case TestPushResult::failed:
        return QStringLiteral("The server couldn't send a notification. Ask your administrator to check push settings.");
    }
    // Covers a value that matches no case; sendTest() shows no message for an empty text.
    return {};
}

// The controls below `section` that Tab stops at, in their order in the window's focus chain.
QList<QWidget *> tabStopsIn(QWidget *section)
{
    // The focus chain is a ring through the whole window, so the walk starts at the section and
    // ends when it comes round to it again. Only the focus policy is tested, which means hidden
    // and disabled controls are listed too.
    QList<QWidget *> stops;
    for (QWidget *next = section;;) {
        // isAncestorOf() is false for the widget itself, so a section that takes focus on its own
        // needs the separate comparison.
        if (next->focusPolicy() & Qt::TabFocus && (next == section || section->isAncestorOf(next)))
            stops.append(next);
        next = next->nextInFocusChain();
        if (next == section)
            return stops;
    }
}

} // namespace

SettingsScreen::SettingsScreen(ScreenContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(sideMargin, 0, sideMargin, 40);
    column->setSpacing(0);

    auto *title = new StyledText(QStringLiteral("Settings"), TextRole::titleLarge);
    title->setContentsMargins(0, 22, 0, 18);
    column->addWidget(title);

    column->addWidget(new SectionLabel(QStringLiteral("Theme")));
    auto *themeBody = new QWidget;
    auto *themeColumn = new QVBoxLayout(themeBody);
    themeColumn->setContentsMargins(14, 14, 14, 14);
    themeColumn->setSpacing(12);
    // Only the state is written here. The segments and the line below follow through
    // AppState::changed and rebuild().
    m_themeSegments = new ThemeSegments([this](AppThemeMode mode) { m_context.state().setThemeMode(mode); });
    themeColumn->addWidget(m_themeSegments);
    m_themeLine = new StyledText(QString(), TextStyle{.size = 12.5, .lineHeight = 1.4, .colour = &AppColors::text3});
    m_themeLine->setContentsMargins(2, 0, 2, 0);
    themeColumn->addWidget(m_themeLine);
    column->addWidget(new QCard(themeBody, settingsCardOptions()));

    column->addSpacing(sectionGap);
    column->addWidget(new SectionLabel(QStringLiteral("Security")));
    m_security = new SecurityCard(m_context);
    column->addWidget(m_security);

    column->addSpacing(sectionGap);
    column->addWidget(new SectionLabel(QStringLiteral("Organizations")));
    m_pushBanner = new InfoBanner(QString(), AppIcon::notificationsOff);
    // The box carries the gap below the banner as its own margin. rebuild() hides the box rather
    // than the banner, so the gap disappears with it.
    auto *bannerBox = new QWidget;
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(0, 0, 0, cardGap);
    bannerLayout->addWidget(m_pushBanner);
    column->addWidget(bannerBox);
    m_noOrganizations = new QCard(fitted(new SettingRow(QStringLiteral("No organizations"),
                                                 {.subtitle = QStringLiteral("Add one from the Home tab to receive approvals."),
                                                  .leading = settingsChip(AppIcon::building)})),
                                  settingsCardOptions());
    column->addWidget(m_noOrganizations);
    // Holds nothing but organisation cards, which rebuildCards() and deploymentCards() rely on
    // when they cast its layout items.
    m_cardsBox = new QWidget;
    m_cardsLayout = new QVBoxLayout(m_cardsBox);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(cardGap);
    column->addWidget(m_cardsBox);

    column->addSpacing(sectionGap);
    column->addWidget(new SectionLabel(QStringLiteral("About")));
    m_about = new AboutCard([this] { start(signOutOfEverything()); });
    column->addWidget(m_about);
    column->addSpacing(16);
    m_footer = new StyledText(QStringLiteral("Quillmar Authenticator \u00B7 v") + AppVersion::name()
                                  + QStringLiteral(" (") + QString::number(AppVersion::build()) + QLatin1Char(')'),
                              TextStyle{.size = 11.5, .colour = &AppColors::text4});
    m_footer->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_footer);
    column->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setWidget(m_content);
    styleScrollArea(*scroll);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(scroll));

    // A hidden tab catches up when it is shown: typing a search on the home tab changes the
    // app state with every key.
    const auto rebuildIfShown = [this] {
        if (isVisible())
            rebuild();
    };
    connect(&m_context.state(), &AppState::changed, this, rebuildIfShown);
    connect(&m_context.accounts(), &AccountsModel::changed, this, rebuildIfShown);
    // The signals are ignored until the screen is visible, so this first call fills in the texts
    // that were created empty.
    rebuild();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The registry is not observed: a screen above may have changed a deployment.
    rebuild();
}

void SettingsScreen::rebuild()
{
    const AppState &state = m_context.state();
    m_themeSegments->setMode(state.themeMode());
    m_themeLine->setText(themeLineFor(state.themeMode()));
    const QString pushNotice = pushBannerText();
    m_pushBanner->setText(pushNotice);
    m_pushBanner->parentWidget()->setVisible(!pushNotice.isEmpty());
    rebuildCards();
    m_about->update(serverClockText(), biometricLabel(state.biometricKind()));
    // Comes last because the steps above change texts and visibility, and the heights have to be
    // worked out from the final ones.
    relayout(m_content);
}

// Brings the cards in line with the registry. Known cards move from m_cards to kept, new ids get a
// card, and what remains in m_cards belongs to deployments that are gone. With cards A and B and a
// registry of B and C, B is reused, C is made and A is removed; the layout then holds B alone,
// differs from B, C and is filled again.
void SettingsScreen::rebuildCards()
{
    const QList<Deployment> deployments = m_context.services().registry().all();
    const QString kindLabel = biometricLabel(m_context.state().biometricKind());

    // The map sorts by id, so the registry's order is kept separately in ordered for the layout.
    std::map<QString, DeploymentCard *> kept;
    QList<DeploymentCard *> ordered;
    for (const Deployment &deployment : deployments) {
        const auto found = m_cards.find(deployment.id);
        // The card is read before the entry is erased, because erasing makes the iterator invalid.
        DeploymentCard *card = found != m_cards.end() ? found->second : makeCard(deployment.id);
        if (found != m_cards.end())
            m_cards.erase(found);
        // Each card receives the same busy key, whichever deployment it belongs to, while the
        // testing flag is the card's own.
        card->update(deployment, kindLabel, m_busyKey, m_testing.contains(deployment.id));
        kept.emplace(deployment.id, card);
        ordered.append(card);
    }
    for (const auto &[id, gone] : m_cards) {
        // deleteLater() runs only once control is back in the event loop. Until then the card must
        // be out of the layout, or it would be counted below, and hidden, or it would stay on
        // screen. A direct delete could destroy a card whose own callback is still running.
        m_cardsLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_cards = std::move(kept);

    QList<DeploymentCard *> shown;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        shown.append(static_cast<DeploymentCard *>(m_cardsLayout->itemAt(i)->widget()));
    // Refills the layout only when the cards or their order changed, so an ordinary update leaves
    // them where they are.
    if (shown != ordered) {
        for (DeploymentCard *card : std::as_const(shown))
            m_cardsLayout->removeWidget(card);
        for (DeploymentCard *card : std::as_const(ordered))
            m_cardsLayout->addWidget(card);
    }
    m_noOrganizations->setVisible(deployments.isEmpty());
    relayout(m_cardsBox);
    // Has to follow the refill, since it reads the order of the cards from the layout.
    orderTabStops();
}

// Tab follows the column top to bottom. The focus chain follows the order widgets joined the
// window in, and the organisation cards join it after the rest of the screen (or move).
void SettingsScreen::orderTabStops()
{
    QList<QWidget *> sections;
    const QLayout *column = m_content->layout();
    for (int i = 0; i < column->count(); ++i) {
        // Spacings and the stretch are layout items without a widget and are skipped. The box of
        // cards is replaced by its cards one by one: inside a section the stops keep their present
        // chain order, which for the whole box could differ from the order on screen.
        if (QWidget *section = column->itemAt(i)->widget(); section == m_cardsBox) {
            for (DeploymentCard *card : deploymentCards())
                sections.append(card);
        } else if (section) {
            sections.append(section);
        }
    }
    QWidget *previous = nullptr;
    for (QWidget *section : std::as_const(sections)) {
        // The stops are collected into a list before the first setTabOrder() call, so changing the
        // chain in this loop does not disturb the walk.
        for (QWidget *stop : tabStopsIn(section)) {
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

// The callbacks hold a copy of the id instead of a Deployment, so each action looks up the record
// as it is at the time of the tap. The card has no parent until rebuildCards() adds it to the
// layout.
DeploymentCard *SettingsScreen::makeCard(const QString &deploymentId)
{
    return new DeploymentCard(DeploymentCardActions{
        .pushSwitched = [this, deploymentId](bool enabled) { start(switchPush(deploymentId, enabled)); },
        .enableBiometricKey = [this, deploymentId] { start(enableBiometricKey(deploymentId)); },
        .rename = [this, deploymentId] { start(rename(deploymentId)); },
        .openDevices = [this, deploymentId] { openDevices(deploymentId); },
        .sendTest = [this, deploymentId] { start(sendTest(deploymentId)); },
        .remove = [this, deploymentId] { start(remove(deploymentId)); },
    });
}

// Empty when the registry no longer has the id; the actions then end without a message.
std::optional<Deployment> SettingsScreen::deployment(const QString &deploymentId) const
{
    return m_context.services().registry().byId(deploymentId);
}

QString SettingsScreen::serverClockText() const
{
    const ServerClock &clock = m_context.services().clock();
    if (!clock.isSkewed())
        return QStringLiteral("in sync");
    // A count of 2,500,000 gives "corrected by 2s", and -2,500,000 gives "corrected by -2s".
    const qint64 seconds = clock.offset().count() / 1'000'000;   // truncated toward zero
    return QStringLiteral("corrected by ") + QString::number(seconds) + QLatin1Char('s');
}

// An empty text means no banner, as rebuild() hides its box then. A channel that is still starting
// counts as fine, so no warning shows before the outcome is known.
QString SettingsScreen::pushBannerText() const
{
    switch (m_context.services().push().channelState()) {
    case PushChannelState::starting:
    case PushChannelState::ready:
        return {};
    case PushChannelState::unavailable:
        return QStringLiteral("Push notifications aren't available on this computer, so approval requests will not "
                              "reach you by push. Quillmar shows waiting requests when you open it.");
    case PushChannelState::failed:
        return QStringLiteral("Quillmar couldn't set up push notifications, so approval requests will not reach you "
                              "by push. Quillmar shows waiting requests when you open it; restart it to try push "
                              "again.");
    }
    return {};
}

// There is one busy key for the whole screen, so a new mark replaces an earlier one. The returned
// ticket is what lets clearBusy() tell whose mark it is.
quint64 SettingsScreen::markBusy(QString key)
{
    m_busyKey = std::move(key);
    rebuildCards();
    // If one action holds ticket 4 and another then takes 5, the end of the first finds 4 != 5 and
    // leaves the mark; only ticket 5 removes it.
    return ++m_busyTicket;
}

void SettingsScreen::clearBusy(quint64 ticket)
{
    // A later action may have taken the mark meanwhile; it clears its own.
    if (ticket != m_busyTicket)
        return;
    m_busyKey.reset();
    rebuildCards();
}

void SettingsScreen::start(QCoro::Task<> task)
{
    // Nothing is done with the end of the task: the actions report their own results.
    QCoro::connect(std::move(task), this, [] {});
}

// Runs one action under a busy mark and handles its errors, so callers carry on after it whether
// it worked or not. The key and the action are taken by value on purpose. A coroutine lambda reads
// its captures from the closure object, and this frame keeps that object alive until the action
// has finished.
QCoro::Task<> SettingsScreen::run(QString key, Action action)
{
    const QPointer<SettingsScreen> self(this);
    const quint64 ticket = markBusy(std::move(key));
    try {
        auto running = action();
        co_await std::move(running);
    } catch (const ApiFailure &failure) {
        // An ApiFailure has a message for the user; other exceptions are only logged.
        if (self)
            SnackBar::showFailure(this, failure.message());
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "an organisation action failed:" << error.what();
    }
    if (self)
        clearBusy(ticket);
}

// The id is a copy because a reference parameter could dangle once the coroutine is suspended. The
// same holds for the other actions here.
QCoro::Task<> SettingsScreen::switchPush(QString deploymentId, bool enabled)
{
    const auto current = deployment(deploymentId);
    if (!current)
        co_return;
    EnrollmentService &enrollment = m_context.services().enrollment();
    // The part after '#' names the action, so a card can tell which of its controls is busy. The
    // record is captured by copy, and the service by reference, so the lambda does not need the
    // screen.
    auto running = run(deploymentId + QStringLiteral("#push"), [&enrollment, current, enabled]() -> QCoro::Task<> {
        auto switching = enrollment.setPush(*current, enabled);
        co_await std::move(switching);
    });
    co_await std::move(running);
}

QCoro::Task<> SettingsScreen::enableBiometricKey(QString deploymentId)
{
    const auto current = deployment(deploymentId);
    if (!current)
        co_return;
    const QPointer<SettingsScreen> self(this);
    EnrollmentService &enrollment = m_context.services().enrollment();
    AccountsModel &accounts = m_context.accounts();
    // Carries the failure text out of the lambda. It is shared because run() returns nothing and
    // swallows errors.
    auto failure = std::make_shared<std::optional<QString>>();
    auto running = run(deploymentId + QStringLiteral("#bio"), [&enrollment, &accounts, current, failure]() -> QCoro::Task<> {
        try {
            auto registering = enrollment.registerBiometricKey(*current);
            co_await std::move(registering);
        } catch (const DeviceKeyException &error) {
            qCInfo(lcScreens) << "setting up the Windows Hello key failed:" << error.what();
            *failure = keySetupFailureText(error);
            co_return;
        }
        auto refreshing = accounts.refresh();
        co_await std::move(refreshing);
    });
    co_await std::move(running);
    // Shown after run() has ended, when this action's busy mark has already been released.
    if (self && *failure)
        SnackBar::showFailure(this, **failure);
}

QCoro::Task<> SettingsScreen::rename(QString deploymentId)
{
    const auto current = deployment(deploymentId);
    if (!current)
        co_return;
    const QPointer<SettingsScreen> self(this);
    EnrollmentService &enrollment = m_context.services().enrollment();
    const RenameSheetTexts texts{.title = QStringLiteral("Rename device"),
                                 .note = QStringLiteral("Your administrator sees this name in the console."),
                                 .fieldLabel = QStringLiteral("Device name"),
                                 .hint = QStringLiteral("Work phone")};
    // A deployment without a device name opens the sheet with an empty field.
    auto asking = showAppSheet<QString>(
        this, std::make_unique<RenameSheet>(texts, withoutBidiControls(current->deviceName.value_or(QString()))));
    const std::optional<QString> typed = co_await std::move(asking);
    // A sheet closed without a name and a name of only spaces both end here, so a blank name is
    // never sent.
    if (!self || !typed || typed->trimmed().isEmpty())
        co_return;
    // The sheet can stay open for long, so the record is read again: it may have changed or been
    // removed in the meantime.
    const auto fresh = deployment(deploymentId);
    if (!fresh)
        co_return;
    // The trimmed name is sent, so " Work phone " becomes "Work phone". It is not compared with
    // the present name, so confirming it unchanged still makes the call.
    auto running = run(deploymentId + QStringLiteral("#name"),
                       [&enrollment, fresh, name = typed->trimmed()]() -> QCoro::Task<> {
                           auto renaming = enrollment.rename(*fresh, name);
                           co_await std::move(renaming);
                       });
    co_await std::move(running);
}

void SettingsScreen::openDevices(const QString &deploymentId)
{
    if (Navigator *navigator = Navigator::rootOf(this))
        navigator->push(std::unique_ptr<QWidget>(std::make_unique<DevicesScreen>(m_context, deploymentId)));
}

QCoro::Task<> SettingsScreen::sendTest(QString deploymentId)
{
    const auto current = deployment(deploymentId);
    // The test goes to the first organisation id, so the list must not be empty. A deployment
    // already under test is turned away, which keeps one entry in m_testing per running test.
    if (!current || current->orgIds.isEmpty() || m_testing.contains(deploymentId))
        co_return;
    const QPointer<SettingsScreen> self(this);
    // Set before run(), whose busy mark redraws the cards and so passes the testing flag on at
    // once.
    m_testing.insert(deploymentId);
    EnrollmentService &enrollment = m_context.services().enrollment();
    PushService &push = m_context.services().push();
    // Stays empty when the action throws, so the message from run() is not followed by another.
    auto text = std::make_shared<QString>();
    auto running = run(deploymentId + QStringLiteral("#test"), [&enrollment, &push, current, text]() -> QCoro::Task<> {
        auto testing = enrollment.testPush(*current, current->orgIds.first());
        const TestPushResult result = co_await std::move(testing);
        bool sentAgain = false;
        // A missing token is registered again, but the test is not repeated: the text asks the
        // user to try once more.
        if (result == TestPushResult::tokenMissing) {
            auto registering = push.registerAgain(*current);
            sentAgain = co_await std::move(registering);
        }
        *text = testPushText(result, sentAgain);
    });
    co_await std::move(running);
    if (!self)
        co_return;
    m_testing.erase(deploymentId);
    // Needed after the erase, because the redraw at the end of run() still saw the id in
    // m_testing.
    rebuildCards();
    if (!text->isEmpty())
        SnackBar::show(this, *text);
}

// Removes a deployment in up to two steps: first with the server, then, if the server does not
// confirm and the user agrees, only here. It handles its busy mark itself instead of using run(),
// because an ApiFailure leads to a question here and the mark has to last until that is answered.
QCoro::Task<> SettingsScreen::remove(QString deploymentId)
{
    const auto current = deployment(deploymentId);
    if (!current)
        co_return;
    const QPointer<SettingsScreen> self(this);
    EnrollmentService &enrollment = m_context.services().enrollment();
    AccountsModel &accounts = m_context.accounts();
    // The name is placed inside a sentence, where direction controls in it could reorder the
    // surrounding text.
    const QString label = withoutBidiControls(current->label());
    auto confirming = showAppAlert(this, QStringLiteral("Remove ") + label + QLatin1Char('?'),
                                   QStringLiteral("This device will stop receiving approvals from that server and its "
                                                  "keys will be deleted. You will need a new invite to come back."),
                                   {{QStringLiteral("Cancel"), false}, {QStringLiteral("Remove"), true, true}});
    if (!co_await std::move(confirming) || !self)
        co_return;
    // Read again for the same reason as in rename(): the dialog was open for an unknown time.
    const auto fresh = deployment(deploymentId);
    if (!fresh)
        co_return;
    const quint64 ticket = markBusy(deploymentId + QStringLiteral("#unenroll"));
    // The references it captures live in this coroutine's frame, so they stay valid across the
    // waits below.
    const auto clearOwnMark = [&] {
        if (self)
            clearBusy(ticket);
    };
    bool unconfirmed = false;
    try {
        auto unenrolling = enrollment.unenroll(*fresh);
        co_await std::move(unenrolling);
        // Reached only when unenroll() did not throw, so a failed removal leaves the accounts
        // model alone. It needs neither the screen nor its members and also works after the screen
        // has closed.
        accounts.forgetDeployment(deploymentId);
    } catch (const ApiFailure &failure) {
        qCInfo(lcScreens) << "the server did not confirm a removal:" << failure.toString();
        // C++ does not allow co_await inside a catch handler, so the handler only sets a flag and
        // the question is asked after it.
        unconfirmed = true;
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "removing an organisation failed:" << error.what();
        clearOwnMark();
        co_return;
    }
    if (unconfirmed) {
        if (!self)
            co_return;
        auto asking = showAppAlert(this, QStringLiteral("Server unreachable"),
                                   QStringLiteral("The server did not confirm the removal, so it may keep sending "
                                                  "approvals to this device. Remove it locally anyway?"),
                                   {{QStringLiteral("Keep"), false}, {QStringLiteral("Remove locally"), true}});
        const bool removeLocally = co_await std::move(asking);
        if (!self)
            co_return;
        // With "Keep" nothing more is done and the deployment stays. If the local removal fails,
        // that is only logged.
        if (removeLocally) {
            try {
                auto removing = enrollment.unenroll(*fresh, true);
                co_await std::move(removing);
                accounts.forgetDeployment(deploymentId);
            } catch (const std::exception &error) {
                qCWarning(lcScreens) << "removing an organisation here failed:" << error.what();
            }
        }
    }
    // Reached after a removal, a refusal and a failed local removal alike, so none of them leaves
    // the cards busy.
    clearOwnMark();
}

QCoro::Task<> SettingsScreen::signOutOfEverything()
{
    if (m_signingOut)
        co_return;
    const QPointer<SettingsScreen> self(this);
    EnrollmentService &enrollment = m_context.services().enrollment();
    AccountsModel &accounts = m_context.accounts();
    auto confirming = showAppAlert(this, QStringLiteral("Sign out of everything?"),
                                   QStringLiteral("Every organization is unenrolled and all device keys are deleted. "
                                                  "Your authenticator codes stay on this device."),
                                   {{QStringLiteral("Cancel"), false}, {QStringLiteral("Sign out"), true, true}});
    // m_signingOut is tested again because it is set only after the confirmation: two dialogs
    // could be open, and the second must not start another run.
    if (!co_await std::move(confirming) || !self || m_signingOut)
        co_return;
    // A second run would go over a list this one is emptying.
    m_signingOut = true;
    m_about->setSigningOut(true);
    // The qualified name reaches the free function; without it the call would find this member and
    // recurse.
    auto signingOut = quillmar::signOutOfEverything(enrollment, accounts);
    const QStringList notRemoved = co_await std::move(signingOut);
    if (!self)
        co_return;
    m_signingOut = false;
    m_about->setSigningOut(false);
    // If anything could not be removed, the screen stays open with the remaining cards and names
    // them, for example "Could not remove A, B from this computer. Try again."
    if (!notRemoved.isEmpty()) {
        rebuild();
        SnackBar::showFailure(this, QStringLiteral("Could not remove ") + notRemoved.join(QStringLiteral(", "))
                                    + QStringLiteral(" from this computer. Try again."));
        co_return;
    }
    showWelcome();
}

// Replaces the whole navigation stack with the welcome screen. Without a factory, or when it
// returns null, the navigator goes back to its first screen instead.
void SettingsScreen::showWelcome()
{
    Navigator *navigator = Navigator::rootOf(this);
    if (!navigator)
        return;
    const ScreenContext::WelcomeFactory &makeWelcome = m_context.welcomeFactory();
    std::unique_ptr<QWidget> welcome = makeWelcome ? makeWelcome() : nullptr;
    if (!welcome) {
        navigator->popUntilFirst();
        return;
    }
    navigator->pushAndRemoveAll(std::make_unique<Route>(std::move(welcome)));
}

QString SettingsScreen::themeLine() const
{
    return m_themeLine->text();
}

QString SettingsScreen::notificationsBanner() const
{
    // isHidden() tells whether the box itself was hidden, so the answer is also right while the
    // whole screen is not on display, when isVisible() would be false.
    return m_pushBanner->parentWidget()->isHidden() ? QString() : m_pushBanner->text();
}

// Reads the layout rather than m_cards, so the cards come in screen order and not sorted by id.
QList<DeploymentCard *> SettingsScreen::deploymentCards() const
{
    QList<DeploymentCard *> cards;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        cards.append(static_cast<DeploymentCard *>(m_cardsLayout->itemAt(i)->widget()));
    return cards;
}

// Null when no card exists for the id.
DeploymentCard *SettingsScreen::card(const QString &deploymentId) const
{
    const auto found = m_cards.find(deploymentId);
    return found != m_cards.end() ? found->second : nullptr;
}

bool SettingsScreen::showsNoOrganizations() const
{
    // Uses isHidden() for the same reason as notificationsBanner().
    return !m_noOrganizations->isHidden();
}

QString SettingsScreen::footer() const
{
    return m_footer->text();
}

} // namespace quillmar
