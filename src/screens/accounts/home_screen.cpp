/*
 * Lays out the account list with its header, notices and menu, and keeps it in step with the
 * shared models. The constructor builds the widgets once and connects the change signals; from
 * then on rebuild() and rebuildAlert() read the current state and only show, hide or refill what
 * exists, apart from the sign-out banners, which come and go. User input takes the opposite way:
 * callbacks change AppState, the accounts model or the push service, and the signals of those lead
 * back to the rebuilds. Both coroutines, openMenu() and reload(), are started from plain
 * callbacks.
 */
#include "screens/accounts/home_screen.h"

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "models/accounts_model.h"
#include "push/push_service.h"
#include "screens/accounts/account_details_screen.h"
#include "screens/accounts/account_list.h"
#include "screens/accounts/devices_screen.h"
#include "screens/accounts/home_action_sheet.h"
#include "screens/accounts/notice_banner.h"
#include "screens/accounts/pull_to_refresh.h"
#include "screens/accounts/scroll_column.h"
#include "screens/enrollment/add_account_screen.h"
#include "screens/screens_log.h"
#include "screens/shell/empty_accounts_view.h"
#include "screens/shell/loading_skeleton.h"
#include "state/deployment_registry.h"
#include "widgets/app_background.h"
#include "widgets/app_sheet.h"
#include "widgets/icon_button.h"
#include "widgets/icon_view.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The window's share of height above the empty view.
constexpr qreal emptyGapShare = 0.12;

// A banner with the list's side margins and the gap below it.
QWidget *inset(NoticeBanner *banner)
{
    // The margins belong to the box, so callers show and hide the box rather than the banner;
    // hiding just the banner would leave its gap in the column.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 0, 20, 12);
    layout->addWidget(banner);
    return box;
}

constexpr int headerButtonSide = 36;
constexpr int headerIconSize = 22;

IconButton *headerButton(AppIcon icon, const QString &tooltip, std::function<void()> onPressed)
{
    return new IconButton(icon, tooltip, std::move(onPressed),
                          IconButtonOptions{.height = headerButtonSide, .iconSize = headerIconSize, .colour = &AppColors::accent});
}

// The accounts whose title, e-mail or subtitle holds the trimmed search, ignoring case.
QList<LinkedAccount> filtered(const QList<LinkedAccount> &accounts, const QString &search)
{
    const QString query = search.trimmed().toLower();
    // A blank search, spaces included, keeps the whole list.
    if (query.isEmpty())
        return accounts;
    QList<LinkedAccount> matching;
    for (const LinkedAccount &account : accounts) {
        // One test covers the three fields, so an account matching in several is still added once,
        // and the model's order is kept. A search of " ANN " is compared as "ann".
        if (account.title().toLower().contains(query) || account.account.email.toLower().contains(query)
            || account.subtitle().toLower().contains(query))
            matching.append(account);
    }
    return matching;
}

} // namespace

HomeScreen::HomeScreen(ScreenContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 22, 14, 10);
    header->setSpacing(2);
    header->addWidget(new StyledText(QStringLiteral("Accounts"), TextRole::titleLarge), 1, Qt::AlignVCenter);
    m_add = headerButton(AppIcon::add, QStringLiteral("Add account"), [this] { openAdd(); });
    header->addWidget(m_add);
    // openMenu() is a coroutine, and QCoro::connect lets this plain callback start it; nothing is
    // left to do when it ends, hence the empty continuation.
    m_more = headerButton(AppIcon::moreHoriz, QStringLiteral("More"), [this] { QCoro::connect(openMenu(), this, [] {}); });
    header->addWidget(m_more);
    m_done = new TextLink(QStringLiteral("Done"), [this] { m_context.state().endEditing(); });
    m_done->setTextSize(16);
    m_done->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // "Done" takes the buttons' place: the row keeps their height, and the text ends where the
    // menu button's icon does.
    m_doneBox = new QWidget;
    auto *doneRow = new QHBoxLayout(m_doneBox);
    // The icon sits centred in its button, so (36 - 22) / 2 = 7 pixels lie between its edge and
    // the button's; the same margin lines the text up with it.
    doneRow->setContentsMargins(0, 0, (headerButtonSide - headerIconSize) / 2, 0);
    doneRow->addWidget(m_done);
    header->addWidget(m_doneBox, 0, Qt::AlignVCenter);
    // Holds the row at 36 pixels or more even when both buttons are hidden.
    header->addStrut(headerButtonSide);
    column->addLayout(header);

    m_owner = new QWidget;
    auto *owner = new QHBoxLayout(m_owner);
    owner->setContentsMargins(20, 0, 20, 14);
    owner->setSpacing(6);
    owner->addWidget(new IconView(AppIcon::person, 15, &AppColors::text3));
    m_ownerText = new StyledText(QString(), TextStyle{.size = 13, .colour = &AppColors::text3});
    m_ownerText->setMaxLines(1);
    owner->addWidget(m_ownerText, 1);
    column->addWidget(m_owner);

    m_error = new NoticeBanner(AppIcon::cloudOff);
    m_errorBox = inset(m_error);
    column->addWidget(m_errorBox);
    // Starts empty and takes no space; rebuildSignedOut() fills it, between the error above and
    // the new-device alert below.
    m_signedOut = new QVBoxLayout;
    m_signedOut->setContentsMargins(0, 0, 0, 0);
    m_signedOut->setSpacing(0);
    column->addLayout(m_signedOut);
    m_alert = new NoticeBanner(
        AppIcon::phoneLocked, [this] { m_context.services().push().clearNewDeviceAlert(); }, [this] { openAlertDevices(); });
    m_alertBox = inset(m_alert);
    column->addWidget(m_alertBox);

    // In the column before any page: a page added to a layout without a widget shows as a window.
    m_content = new QStackedLayout;
    column->addLayout(m_content, 1);
    auto *skeleton = new ScrollColumn;
    skeleton->layout()->setContentsMargins(0, 0, 0, 0);
    skeleton->layout()->addWidget(new LoadingSkeleton);
    m_skeletonPage = skeleton;
    m_content->addWidget(m_skeletonPage);

    auto *empty = new ScrollColumn;
    QVBoxLayout *emptyColumn = empty->layout();
    emptyColumn->setContentsMargins(20, 0, 20, 24);
    emptyColumn->setSpacing(0);
    QWidget *emptyIndicator = PullToRefresh::makeIndicator();
    emptyColumn->addWidget(emptyIndicator);
    // Has no height of its own here; resizeEvent() sets it from the window.
    m_emptyGap = new QWidget;
    emptyColumn->addWidget(m_emptyGap);
    m_empty = new EmptyAccountsView([this] { openAdd(); });
    emptyColumn->addWidget(m_empty, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_emptyPull = new PullToRefresh(empty->scrollArea(), emptyIndicator, [this] { return reload(); });
    m_emptyPage = empty;
    m_content->addWidget(m_emptyPage);

    // The list gets callbacks instead of the models. What they change comes back through the
    // changed signals, rebuild() and AccountList::present().
    m_list = new AccountList(context.timers(),
                             AccountList::Actions{
                                 .onSearch = [this](const QString &text) { m_context.state().setSearch(text); },
                                 .onOpen = [this](const AccountRef &ref) { openAccount(ref); },
                                 .onAdd = [this] { openAdd(); },
                                 .onReorder = [this](int from, int to) { m_context.accounts().reorder(from, to); },
                                 .reload = [this] { return reload(); },
                             });
    m_content->addWidget(m_list);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppBackground(page));

    connect(&context.accounts(), &AccountsModel::changed, this, &HomeScreen::rebuild);
    connect(&context.state(), &AppState::changed, this, &HomeScreen::rebuild);
    connect(&context.services().push(), &PushService::newDeviceAlertChanged, this, &HomeScreen::rebuildAlert);
    // The signals report later changes only, so the first state is read here. Both calls touch
    // widgets made above and must stay after them.
    rebuild();
    rebuildAlert();
}

HomeScreen::~HomeScreen() = default;

bool HomeScreen::skeletonShown() const
{
    return m_content->currentWidget() == m_skeletonPage;
}

bool HomeScreen::emptyViewShown() const
{
    return m_content->currentWidget() == m_emptyPage;
}

QString HomeScreen::ownerLine() const
{
    // isHidden() reflects the setVisible() call in rebuild(), while isVisible() would also be
    // false whenever the screen itself is off screen.
    return m_owner->isHidden() ? QString() : m_ownerText->text();
}

QList<NoticeBanner *> HomeScreen::banners() const
{
    QList<NoticeBanner *> shown;
    if (!m_errorBox->isHidden())
        shown.append(m_error);
    // Each item is a box made by inset(), so the banner is looked up inside it.
    for (int i = 0; i < m_signedOut->count(); ++i)
        shown.append(m_signedOut->itemAt(i)->widget()->findChild<NoticeBanner *>());
    if (!m_alertBox->isHidden())
        shown.append(m_alert);
    return shown;
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measured against the whole window, not this page: a window 800 high gives a gap of 96.
    m_emptyGap->setFixedHeight(qRound(window()->height() * emptyGapShare));
}

// Derives everything but the new-device alert from the state and the accounts model, so it can run
// after any change, in any number, without knowing what changed.
void HomeScreen::rebuild()
{
    const AppState &state = m_context.state();
    const AccountsModel &accounts = m_context.accounts();
    const bool editing = state.editing();

    m_doneBox->setVisible(editing);
    m_add->setVisible(!editing);
    m_more->setVisible(!editing);

    const std::optional<QString> owner = accounts.ownerEmail();
    m_owner->setVisible(owner && !editing);
    m_ownerText->setText(owner ? QStringLiteral("Signed in as ") + withoutBidiControls(*owner) : QString());

    // Before the first load the skeleton stands in for the content, and an error does not show the
    // banner yet.
    const bool failed = accounts.loaded() && accounts.lastError();
    m_errorBox->setVisible(failed);
    m_error->setText(failed ? withoutBidiControls(*accounts.lastError()) : QString());
    rebuildSignedOut();

    const QList<LinkedAccount> all = accounts.accounts();
    // The choice of page rests on the unfiltered accounts: a search without a match stays on the
    // list, where it can be edited, instead of showing the view for having no accounts.
    if (!accounts.loaded())
        m_content->setCurrentWidget(m_skeletonPage);
    else if (all.isEmpty())
        m_content->setCurrentWidget(m_emptyPage);
    else
        m_content->setCurrentWidget(m_list);
    // The list is refilled even while another page is on top, so it is already up to date when it
    // becomes the current one.
    m_list->present(AccountList::Shown{.accounts = filtered(all, state.search()), .search = state.search(), .editing = editing},
                 [](const QString &key) { return AppState::avatarColor(key); });
}

// Matches the banners to the model's notices by label: drops those whose label is gone, reuses the
// others and creates what is new, so a banner that stays is not rebuilt on each change.
void HomeScreen::rebuildSignedOut()
{
    // Repeated labels collapse into their first occurrence: A, B, A gives A, B. The hash holds one
    // box per label, so a repeat would only move the same box again.
    QList<QString> labels;
    for (const QString &label : m_context.accounts().signedOutNotices()) {
        if (!labels.contains(label))
            labels.append(label);
    }
    // erase() returns the next entry, so the iterator is advanced by hand only for the labels that
    // stay.
    for (auto it = m_signedOutOf.begin(); it != m_signedOutOf.end();) {
        if (labels.contains(it.key())) {
            ++it;
            continue;
        }
        // Deletion waits for the event loop, so the box is taken out and hidden at once; otherwise
        // it would keep its place and banners() would still count it.
        m_signedOut->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();   // its dismiss button may be what led here
        it = m_signedOutOf.erase(it);
    }
    for (int i = 0; i < labels.size(); ++i) {
        // A new label gets a null entry here, and because box is a reference, the assignment below
        // stores the new widget in the hash.
        QWidget *&box = m_signedOutOf[labels[i]];
        if (!box) {
            // Dismissing one banner clears all the sign-out notices, not just its own.
            auto *banner = new NoticeBanner(AppIcon::signOut, [this] { m_context.accounts().clearSignedOutNotices(); });
            banner->setText(QStringLiteral("This computer was signed out of ") + withoutBidiControls(labels[i])
                            + QStringLiteral(" from another phone or by an administrator."));
            box = inset(banner);
        } else {
            // Taken out so that it can go back in at its place in labels. With B shown and labels
            // A, B, A goes in at 0, then B is removed and put back at 1.
            m_signedOut->removeWidget(box);
        }
        m_signedOut->insertWidget(i, box);
        box->show();   // now, so it is laid out with the rest rather than a pass later
    }
}

void HomeScreen::rebuildAlert()
{
    const std::optional<NewDeviceAlert> &alert = m_context.services().push().newDeviceAlert();
    m_alertBox->setVisible(alert.has_value());
    m_alert->setText(alert ? withoutBidiControls(alert->deviceName)
                                 + QStringLiteral(" was added to your account. Not you? Tap to review your devices.")
                           : QString());
}

void HomeScreen::openAccount(const AccountRef &ref)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(std::make_unique<AccountDetailsScreen>(m_context, ref));
}

void HomeScreen::openAdd()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(std::make_unique<AddAccountScreen>(m_context));
}

// Opens the devices of the first deployment that serves the alert's organisation. An alert without
// an organisation takes the first deployment of all; with no match nothing opens. The alert itself
// stays until it is dismissed.
void HomeScreen::openAlertDevices()
{
    const std::optional<NewDeviceAlert> &alert = m_context.services().push().newDeviceAlert();
    // The alert may have been cleared by the time of the tap.
    if (!alert)
        return;
    for (const Deployment &deployment : m_context.services().registry().all()) {
        if (alert->orgId && !deployment.servesOrg(*alert->orgId))
            continue;
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(std::make_unique<DevicesScreen>(m_context, deployment.id));
        return;
    }
}

QCoro::Task<> HomeScreen::openMenu()
{
    // The screen can be destroyed while the sheet is open, so no member may be touched after the
    // await until this pointer has been checked.
    const QPointer<HomeScreen> self(this);
    auto asking = showAppSheet<QString>(this, std::make_unique<HomeActionSheet>());
    const std::optional<QString> answer = co_await std::move(asking);
    // No answer ends here, and "cancel" falls through both comparisons below, so neither has any
    // effect.
    if (!self || !answer)
        co_return;
    if (*answer == QLatin1String("edit"))
        m_context.state().startEditing();
    else if (*answer == QLatin1String("refresh"))
        refreshShown();
}

void HomeScreen::refreshShown()
{
    // Through the list on screen, so that its indicator shows until the refresh is done.
    if (m_content->currentWidget() == m_list)
        m_list->pullToRefresh().refresh();
    else if (m_content->currentWidget() == m_emptyPage)
        m_emptyPull->refresh();
    else
        QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> HomeScreen::reload()
{
    AccountsModel &accounts = m_context.accounts();
    // A failure must not leave the coroutine as an exception: both pull-to-refresh controls and
    // refreshShown() use it simply as something that finishes. Nothing after the await touches the
    // screen's members.
    try {
        auto refreshing = accounts.refresh();
        co_await std::move(refreshing);
    } catch (const std::exception &error) {
        // The model shows what a server answered; anything else only reaches the log.
        qCWarning(lcScreens) << "refreshing the accounts failed:" << error.what();
    }
}

} // namespace quillmar
