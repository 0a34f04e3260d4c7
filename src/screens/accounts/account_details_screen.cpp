/*
 * Builds the page once and afterwards only refills it. The constructor lays out two stacked pages,
 * and rebuild() picks one of them and copies the current values of the model into its widgets. The
 * rows call edit(), rename() and remove(), which change the account through AccountsModel and
 * leave the displayed values to rebuild(), reached again by the changed signals. rename() and
 * remove() are coroutines that wait for a sheet, so they check that the screen still exists before
 * they use it again.
 */
#include "screens/accounts/account_details_screen.h"

#include "api/api_failure.h"
#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "crypto/device_key_exception.h"
#include "screens/accounts/action_row.h"
#include "screens/accounts/delete_sheet.h"
#include "screens/accounts/rename_sheet.h"
#include "screens/accounts/row_group.h"
#include "screens/accounts/scroll_column.h"
#include "screens/accounts/toggle_row.h"
#include "screens/screens_log.h"
#include "theme/app_fonts.h"
#include "widgets/app_background.h"
#include "widgets/app_sheet.h"
#include "widgets/back_link.h"
#include "widgets/face_id_icon.h"
#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/info_banner.h"
#include "widgets/inset_divider.h"
#include "widgets/monogram.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/section_label.h"
#include "widgets/setting_row.h"
#include "widgets/snack_bar.h"
#include "widgets/styled_text.h"

#include <QGridLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

SectionLabel *sectionLabel(const QString &text)
{
    return new SectionLabel(text, QMargins(20, 0, 20, 9));
}

// The icon in a box whose size hint is the icon's fixed size, as a chip centres by it.
QWidget *sized(QWidget *icon)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon);
    return box;
}

} // namespace

// Texts that depend on the account start empty and are filled by the rebuild() at the end, so an
// account that is already gone needs no branch here.
AccountDetailsScreen::AccountDetailsScreen(ScreenContext &context, AccountRef ref, QWidget *parent)
    : QWidget(parent), m_context(context), m_ref(std::move(ref))
{
    auto *page = new QWidget;
    m_states = new QStackedLayout(page);

    m_removed = new QWidget;
    auto *removed = new QVBoxLayout(m_removed);
    auto *removedText = new StyledText(QStringLiteral("Account removed"), TextRole::titleMedium);
    removedText->setAlignment(Qt::AlignHCenter);
    removed->addStretch();
    removed->addWidget(removedText);
    removed->addStretch();
    m_states->addWidget(m_removed);

    m_details = new QWidget;
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(0);

    auto *bar = new QWidget;
    bar->setFixedHeight(44);
    auto *barLayout = new QGridLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    // The link and the title share one grid cell, which centres the title on the whole bar however
    // wide the link is.
    barLayout->addWidget(new BackLink(QStringLiteral("Accounts")), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto *barTitle = new StyledText(QStringLiteral("Account Details"), TextStyle{.size = 15, .weight = 600});
    barLayout->addWidget(barTitle, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    details->addWidget(bar);

    auto *list = new ScrollColumn;
    QVBoxLayout *rows = list->layout();
    rows->setContentsMargins(0, 0, 0, 32);
    rows->setSpacing(0);
    details->addWidget(list, 1);

    // Identity.
    auto *identity = new QWidget;
    auto *identityLayout = new QVBoxLayout(identity);
    identityLayout->setContentsMargins(20, 16, 20, 22);
    identityLayout->setSpacing(0);
    m_monogram = new Monogram(QString(), 64, 18, MonogramOptions{.fontSize = 24});
    identityLayout->addWidget(m_monogram, 0, Qt::AlignHCenter);
    identityLayout->addSpacing(14);
    m_title = new StyledText(QString(), TextStyle{.size = 20, .weight = 700, .letterSpacing = -0.4});
    m_title->setAlignment(Qt::AlignHCenter);
    identityLayout->addWidget(m_title);
    identityLayout->addSpacing(3);
    m_email = new StyledText(QString(), TextStyle{.family = AppFonts::mono, .size = 13, .colour = &AppColors::text2});
    m_email->setAlignment(Qt::AlignHCenter);
    identityLayout->addWidget(m_email);
    m_identity = new StyledText(QString(), TextStyle{.size = 12.5, .colour = &AppColors::text3});
    m_identity->setAlignment(Qt::AlignHCenter);
    // The line gets a box of its own so that rebuild() can hide the text together with its gap of
    // 2 pixels, by way of parentWidget().
    auto *identityLine = new QWidget;
    auto *identityLineLayout = new QVBoxLayout(identityLine);
    identityLineLayout->setContentsMargins(0, 2, 0, 0);
    identityLineLayout->addWidget(m_identity);
    identityLayout->addWidget(identityLine);
    rows->addWidget(identity);

    // Ways to sign in.
    rows->addWidget(sectionLabel(QStringLiteral("Ways to sign in")));
    auto *pushGroup = new RowGroup;
    // The first callback sends the new value, the second drops the error that the model holds for
    // this field.
    m_pushRow = new ToggleRow(
        new IconView(AppIcon::notifications, 18, ColorRef(&AppColors::accent)),
        [this](bool value) { edit(AccountField::pushEnabled, value); },
        [this] { m_context.accounts().clearError(m_ref, AccountField::pushEnabled); });
    pushGroup->add(m_pushRow);
    rows->addWidget(pushGroup);

    // Security.
    rows->addSpacing(26);
    rows->addWidget(sectionLabel(QStringLiteral("Security")));
    m_verificationGroup = new RowGroup;
    m_verificationRow = new ToggleRow(
        sized(new FaceIdIcon(18, &AppColors::accent)),
        [this](bool value) { edit(AccountField::requireBiometric, value); },
        [this] { m_context.accounts().clearError(m_ref, AccountField::requireBiometric); });
    m_verificationGroup->add(m_verificationRow);
    rows->addWidget(m_verificationGroup);
    // Alternates with the group above: rebuild() shows one and hides the other. The side margins
    // belong to the box, so they disappear with it.
    m_verificationBannerBox = new QWidget;
    auto *bannerLayout = new QVBoxLayout(m_verificationBannerBox);
    bannerLayout->setContentsMargins(20, 0, 20, 0);
    m_verificationBanner = new InfoBanner(QString(), AppIcon::lock);
    bannerLayout->addWidget(m_verificationBanner);
    rows->addWidget(m_verificationBannerBox);

    // Server.
    rows->addSpacing(26);
    rows->addWidget(sectionLabel(QStringLiteral("Server")));
    auto *serverGroup = new RowGroup;
    m_serverRow = new SettingRow(
        QString(), SettingRowOptions{.leading = new IconChip(new IconView(AppIcon::server, 18, ColorRef(&AppColors::accent)), 34, 10),
                                     .padding = QMargins(20, 15, 20, 15)});
    serverGroup->add(m_serverRow);
    rows->addWidget(serverGroup);

    // Manage account.
    rows->addSpacing(26);
    rows->addWidget(sectionLabel(QStringLiteral("Manage account")));
    auto *manageGroup = new RowGroup;
    // The context object given to QCoro::connect guards only the empty continuation. The coroutine
    // itself runs on after the screen is destroyed, which is why rename() and remove() each hold a
    // QPointer.
    manageGroup->add(new ActionRow(AppIcon::edit, QStringLiteral("Rename account"),
                                   [this] { QCoro::connect(rename(), this, [] {}); }));
    manageGroup->add(new InsetDivider(20));
    m_removeRow = new ActionRow(AppIcon::bin, QStringLiteral("Remove account"),
                                [this] { QCoro::connect(remove(), this, [] {}); }, ColorRef(&AppColors::danger));
    manageGroup->add(m_removeRow);
    rows->addWidget(manageGroup);
    rows->addStretch();
    m_states->addWidget(m_details);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppBackground(page));

    // The account comes from the model and the kind of biometric check from the app state, so a
    // change in either has to refill the page.
    connect(&m_context.accounts(), &AccountsModel::changed, this, &AccountDetailsScreen::rebuild);
    connect(&m_context.state(), &AppState::changed, this, &AccountDetailsScreen::rebuild);
    rebuild();
}

bool AccountDetailsScreen::showsRemoved() const
{
    return m_states->currentWidget() == m_removed;
}

// Looks the account up afresh on each change, so an account removed elsewhere turns the page into
// "Account removed". The detail widgets then keep their last values, unseen.
void AccountDetailsScreen::rebuild()
{
    const AccountsModel &accounts = m_context.accounts();
    const auto linked = accounts.byRef(m_ref);
    if (!linked) {
        m_states->setCurrentWidget(m_removed);
        return;
    }
    m_states->setCurrentWidget(m_details);
    const RemoteAccount &account = linked->account;
    const Deployment &deployment = linked->deployment;

    // Bidirectional control characters inside a name could change the order in which the text
    // appears, so they are stripped before display, here and for the other names below.
    m_monogram->setLetter(withoutBidiControls(linked->initial()));
    // The colour follows from the account's key, not from its title, so renaming does not change
    // it.
    m_monogram->setFill(ColorRef(AppState::avatarColor(m_ref.value())));
    m_title->setText(withoutBidiControls(linked->title()));
    m_email->setText(withoutBidiControls(account.email));
    // A label of "Work" would read "Work identity"; with an empty label the line is hidden.
    const QString kind = account.kindLabel();
    m_identity->parentWidget()->setVisible(!kind.isEmpty());
    m_identity->setText(kind.isEmpty() ? QString() : kind + QStringLiteral(" identity"));

    // The row receives the value together with the edit still pending for that field, so it can
    // show the state of the send beside the setting.
    m_pushRow->update(QStringLiteral("Push notification"),
                      account.pushEnabled ? QStringLiteral("Tap Approve on a push notification")
                                          : QStringLiteral("Push approvals are turned off"),
                      account.pushEnabled, accounts.pendingFor(m_ref, AccountField::pushEnabled));

    const QString verification = biometricLabel(m_context.state().biometricKind());
    // The key belongs to the deployment, so accounts that share one switch between toggle and
    // banner together. Both are still updated below, whichever is hidden.
    m_verificationGroup->setVisible(deployment.hasBiometricKey);
    m_verificationBannerBox->setVisible(!deployment.hasBiometricKey);
    m_verificationRow->update(verification + QStringLiteral(" required"),
                              account.requireBiometric ? QStringLiteral("Enforced for this account on every device")
                                                       : QStringLiteral("Not enforced for this account"),
                              account.requireBiometric, accounts.pendingFor(m_ref, AccountField::requireBiometric));
    m_verificationBanner->setText(QStringLiteral("Turn on ") + verification
                                  + QStringLiteral(" approval in Settings to enforce it for this account."));

    m_serverRow->setTitle(withoutBidiControls(deployment.serverHost()));
    // A missing organisation name and an empty one are treated alike: both give the general word.
    m_serverRow->setSubtitle(deployment.orgName && !deployment.orgName->isEmpty() ? withoutBidiControls(*deployment.orgName)
                                                                                  : QStringLiteral("Organization"));
}

// Starts the send without waiting for it. The row is not changed here; it follows what rebuild()
// reads back from the model.
void AccountDetailsScreen::edit(AccountField field, AccountFieldValue value)
{
    // The model keeps a failed send on the edit, where the row shows it; what else fails is
    // only logged.
    auto sending = [](AccountsModel &accounts, AccountRef ref, AccountField field, AccountFieldValue value) -> QCoro::Task<> {
        try {
            co_await accounts.setField(std::move(ref), field, std::move(value));
        } catch (const std::exception &error) {
            qCWarning(lcScreens) << "editing" << accountFieldName(field) << "failed:" << error.what();
        }
    };
    // The values travel as parameters because a coroutine keeps those in its frame, while captures
    // would die with the lambda object when edit() returns. The model is passed by reference and
    // must outlive the send.
    QCoro::connect(sending(m_context.accounts(), m_ref, field, std::move(value)), this, [] {});
}

// Asks for a name and passes it on trimmed: " Work " is sent as "Work", while a name of blanks
// alone, or no answer, changes nothing.
QCoro::Task<> AccountDetailsScreen::rename()
{
    const auto linked = m_context.accounts().byRef(m_ref);
    if (!linked)
        co_return;
    // Taken before the coroutine suspends: the screen may be destroyed while the sheet is open,
    // and after that even reading a member would be undefined behaviour.
    const QPointer<AccountDetailsScreen> self(this);
    auto asking = showAppSheet<QString>(this, std::make_unique<RenameSheet>(withoutBidiControls(linked->title())));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer)
        co_return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        co_return;
    edit(AccountField::displayName, name);
}

// Removes the account first and then, if it was the last on its deployment, unenrolls the
// deployment as well. With a second account left there, only the first step runs. An exception in
// one step skips those after it and ends in the snack bar.
QCoro::Task<> AccountDetailsScreen::remove()
{
    AccountsModel &accounts = m_context.accounts();
    const auto linked = accounts.byRef(m_ref);
    if (!linked || m_removeRow->isBusy())
        co_return;
    // Settled before the sheet opens, so what the sheet announces agrees with what is done after
    // the removal.
    const bool last = accounts.isLastOnDeployment(m_ref);
    const QPointer<AccountDetailsScreen> self(this);
    auto asking = showAppSheet<bool>(this, std::make_unique<DeleteSheet>(linked->title(), last));
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self || !answer || !*answer)
        co_return;

    // The awaits below work on locals alone, because the removal has to run to its end even if the
    // screen goes away meanwhile. The services and the model must outlive it; the reference is
    // copied into the coroutine's frame.
    DeploymentRegistry &registry = m_context.services().registry();
    EnrollmentService &enrollment = m_context.services().enrollment();
    const AccountRef ref = m_ref;
    // A second removal while this one is out would tell the server twice.
    m_removeRow->setBusy(true);
    std::optional<QString> failure;
    try {
        auto removing = accounts.remove(ref);
        co_await std::move(removing);
        if (last) {
            // Looked up only after the first await. If the registry no longer has the deployment,
            // there is nothing to unenroll and the removal counts as done.
            if (const auto deployment = registry.byId(ref.deploymentId)) {
                auto leaving = enrollment.unenroll(*deployment);
                co_await std::move(leaving);
                // Skipped when unenroll() throws.
                accounts.forgetDeployment(ref.deploymentId);
            }
        }
    } catch (const ApiFailure &error) {
        // Shown to the person as it is, while the handlers below log the detail and show a fixed
        // text. The one for std::exception must stay last: handlers are tried in order, and it
        // takes everything derived from it.
        failure = error.message();
    } catch (const DeviceKeyException &error) {
        qCWarning(lcScreens) << "removing an account failed:" << error.what();
        failure = QStringLiteral("This computer's key couldn't sign the request. Try again in a moment.");
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "removing an account failed:" << error.what();
        failure = QStringLiteral("Something went wrong while removing the account. Try again.");
    }
    // Past this point the row and the route are used, which a destroyed screen no longer has.
    if (!self)
        co_return;
    m_removeRow->setBusy(false);
    if (failure) {
        SnackBar::showFailure(this, *failure);
        co_return;
    }
    // The person may have moved on during the awaits; popping while another route is on top would
    // close that one instead.
    if (Route *route = Route::of(this); route && route->isCurrent())
        route->navigator()->pop();
}

} // namespace quillmar
