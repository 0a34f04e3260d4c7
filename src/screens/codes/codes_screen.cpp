/*
 * Keeps a list of cards in step with the entries in AppState and runs the flows that add, copy,
 * rename and remove them. A timer tick refreshes the time and the cards, and a state change also
 * picks the loading, empty or list page. Both end in showEntries(), which reuses cards by entry
 * id. The flows are coroutines that wait for sheets or pushed screens, then change the state or
 * show a toast; they do not edit the cards themselves.
 */
#include "screens/codes/codes_screen.h"

#include "api/clock.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "codes/totp_account.h"
#include "platform/clipboard.h"
#include "screens/codes/add_code_sheet.h"
#include "screens/codes/code_actions_sheet.h"
#include "screens/codes/code_card.h"
#include "screens/codes/delete_code_sheet.h"
#include "screens/codes/rename_code_sheet.h"
#include "screens/codes/totp_manual_screen.h"
#include "screens/codes/totp_scan_screen.h"
#include "screens/codes/unreadable_code_card.h"
#include "screens/screens_log.h"
#include "widgets/app_background.h"
#include "widgets/dotted_border_box.h"
#include "widgets/icon_button.h"
#include "widgets/icon_view.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/thin_scroll_bar.h"
#include "widgets/timer_source.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The values are used as indices into m_pages, so they must follow the order in which the
// constructor adds the pages.
enum Page { loadingPage, emptyPage, listPage };

QWidget *centred(QWidget *inner)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(inner, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return box;
}

} // namespace

// m_cards is built on m_list, so m_list has to stay declared before it in the header: members are
// initialised in the order of declaration, not in the order written here.
CodesScreen::CodesScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_now(context.clock().now()), m_ticker(context.timers().create()),
      m_pages(new QStackedWidget), m_list(new QWidget), m_cards(new QVBoxLayout(m_list))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 22, 20, 16);
    header->addWidget(new StyledText(QStringLiteral("Codes"), TextRole::titleLarge), 1, Qt::AlignVCenter);
    header->addWidget(new IconButton(AppIcon::add, QStringLiteral("Add a code"), [this] { add(); },
                                     IconButtonOptions{.height = 38,
                                                       .iconSize = 22,
                                                       .colour = QColor(Qt::white),
                                                       .fill = ColorRef(&AppColors::accent),
                                                       .radius = 11}));
    column->addLayout(header);

    m_pages->addWidget(centred(new Spinner(28, 3)));

    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(0);
    auto *keyBox = new QWidget;
    keyBox->setFixedSize(72, 72);
    auto *keyLayout = new QVBoxLayout(keyBox);
    keyLayout->addWidget(new IconView(AppIcon::key, 30, &AppColors::text3), 0, Qt::AlignCenter);
    emptyColumn->addWidget(new DottedBorderBox(keyBox, 20), 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(18);
    auto *emptyTitle = new StyledText(QStringLiteral("No codes yet"), TextRole::titleMedium);
    emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addSpacing(8);
    auto *emptyText = new StyledText(
        QStringLiteral("Scan the QR code your service shows during two-factor setup, or type its setup key by hand."),
        TextRole::bodyMedium);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyText->setFixedSize(300, emptyText->heightForWidth(300));   // centred items are not wrapped by the layout
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(22);
    emptyColumn->addWidget(new QButton(QStringLiteral("Add a code"), [this] { add(); },
                                       QButtonOptions{.icon = AppIcon::add, .expand = false}),
                           0, Qt::AlignHCenter);
    m_pages->addWidget(centred(empty));

    m_cards->setContentsMargins(20, 0, 20, 96);
    m_cards->setSpacing(10);
    // This stretch stays the last item of the layout and pushes the cards to the top.
    // showEntries() counts on it when it compares the item count with the number of cards.
    m_cards->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("codesList"));
    scroll->setWidget(m_list);
    styleScrollArea(*scroll);
    m_pages->addWidget(scroll);
    column->addWidget(m_pages, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(content));

    connect(&context.state(), &AppState::changed, this, &CodesScreen::showState);
    connect(m_ticker.get(), &SourcedTimer::timeout, this, &CodesScreen::tick);
    m_ticker->start(std::chrono::milliseconds(tickMs), true);
    // The signal reports later changes only, so the first state is read here, once all pages
    // exist.
    showState();
}

CodesScreen::~CodesScreen()
{
    // Stopped first, so that no tick arrives while the members it uses are being destroyed.
    m_ticker->stop();
}

void CodesScreen::tick()
{
    // One time is taken for the whole pass, so each code and its seconds left belong to the same
    // instant, and all cards agree with each other.
    m_now = m_context.clock().now();
    showEntries();
}

void CodesScreen::showState()
{
    const AppState &state = m_context.state();
    if (!state.totpLoaded())
        m_pages->setCurrentIndex(loadingPage);
    else if (state.totpAccounts().isEmpty())
        m_pages->setCurrentIndex(emptyPage);
    else
        m_pages->setCurrentIndex(listPage);
    showEntries();
}

// Gets or makes a card for each entry, fills it, retires the cards no longer wanted, and then
// repairs the layout if the order differs. An entry whose code() throws gets the unreadable card,
// and the others are still shown.
void CodesScreen::showEntries()
{
    const QList<TotpAccount> entries = m_context.state().totpAccounts();
    QList<QWidget *> order;
    QHash<QString, QWidget *> kept;
    for (const TotpAccount &entry : entries) {
        std::optional<QString> code;
        try {
            code = entry.code(m_now);
        } catch (const std::exception &) {
            // Shown as the unreadable card.
        }
        QWidget *card = cardFor(entry, code);
        kept.insert(entry.id, card);
        order.append(card);
        // The casts rely on cardFor() having chosen the card's type by the same test on `code`.
        if (code)
            static_cast<CodeCard *>(card)->show(entry, *code, entry.secondsRemaining(m_now));
        else
            static_cast<UnreadableCodeCard *>(card)->show(entry);
    }
    // An id that is gone yields null from `kept`, and a replaced card yields the new pointer; both
    // differ from the old card, which is then retired. A card that cardFor() has already retired
    // comes through here again, which does no harm as Qt deletes it once.
    for (auto it = m_cardOf.cbegin(); it != m_cardOf.cend(); ++it) {
        if (kept.value(it.key()) != it.value())
            retire(it.value());
    }
    m_cardOf = std::move(kept);

    // Only a changed order touches the layout, so a tick never moves a card.
    bool inOrder = m_cards->count() == order.size() + 1;
    // With cards A, B and C the layout holds 4 items. Removing B has left 3, which matches 2 cards
    // plus the stretch, so nothing moves. A new fourth entry makes 4 items against an expected 5,
    // and the cards are laid out again.
    for (int i = 0; inOrder && i < order.size(); ++i)
        inOrder = m_cards->itemAt(i)->widget() == order[i];
    if (inOrder)
        return;
    // All cards come out before any goes back in, so that inserting at 0, 1, 2 and so on gives
    // exactly this order with the stretch behind it. Removing a new card that is not in the layout
    // yet has no effect.
    for (QWidget *card : std::as_const(order))
        m_cards->removeWidget(card);
    for (int i = 0; i < order.size(); ++i)
        m_cards->insertWidget(i, order[i]);
}

// Reuses the entry's card only if its type suits the outcome: CodeCard with a code,
// UnreadableCodeCard without one. When an entry changes from one to the other, its old card is
// retired and a new one made.
QWidget *CodesScreen::cardFor(const TotpAccount &entry, const std::optional<QString> &code)
{
    QWidget *existing = m_cardOf.value(entry.id);
    if (code && qobject_cast<CodeCard *>(existing))
        return existing;
    if (!code && qobject_cast<UnreadableCodeCard *>(existing))
        return existing;
    if (existing)
        retire(existing);
    // The handlers capture the id, not the entry, so they look up the entry's current data when
    // they run.
    const QString id = entry.id;
    if (code) {
        auto *card = new CodeCard(m_context.timers(), m_list);
        connect(card, &CodeCard::copyRequested, this, [this, id] { copy(id); });
        connect(card, &CodeCard::actionsRequested, this, [this, id] { openActions(id); });
        return card;
    }
    auto *card = new UnreadableCodeCard(m_list);
    connect(card, &UnreadableCodeCard::actionsRequested, this, [this, id] { openActions(id); });
    return card;
}

void CodesScreen::retire(QWidget *card)
{
    // Taken out of the layout at once, because showEntries() counts the items right afterwards,
    // and hidden because the deletion waits for the event loop.
    m_cards->removeWidget(card);
    card->hide();
    card->deleteLater();   // it may be the sender of the flow that led here
}

std::optional<TotpAccount> CodesScreen::entry(const QString &id) const
{
    for (const TotpAccount &entry : m_context.state().totpAccounts()) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// The button drops the returned task, yet the coroutine runs on to its end. The screen may be
// destroyed while it waits, so `self` is checked after a wait before members are used again.
QCoro::Task<> CodesScreen::add()
{
    const QPointer<CodesScreen> self(this);
    ScreenContext &context = m_context;
    Navigator *navigator = Navigator::of(this);
    const std::optional<AddCodeMethod> method = co_await showAddCodeSheet(this);
    if (!self || !method || !navigator)
        co_return;
    std::optional<QString> added;
    if (*method == AddCodeMethod::scan)
        added = co_await navigator->push<QString>(std::make_unique<TotpScanScreen>(context));
    else
        added = co_await navigator->push<QString>(std::make_unique<TotpManualScreen>(context));
    // No toast when the pushed screen ends without a result. The new card is not made here; it
    // appears when showEntries() next reads the state.
    if (self && added)
        toast(withoutBidiControls(*added), AppIcon::check, &AppColors::success);
}

// `id` is taken by value because the caller's copy lives in a card's connection, and that card may
// be deleted while a sheet is open.
QCoro::Task<> CodesScreen::openActions(QString id)
{
    const QPointer<CodesScreen> self(this);
    AppState &state = m_context.state();
    // A copy taken when the flow starts. The sheets show its labels, while changes go to the state
    // by id.
    const std::optional<TotpAccount> found = entry(id);
    if (!found)
        co_return;
    const std::optional<CodeAction> action = co_await showCodeActionsSheet(this, *found);
    if (!self || !action)
        co_return;
    switch (*action) {
    case CodeAction::copy:
        copy(id);
        break;
    case CodeAction::rename: {
        const std::optional<RenamedLabels> labels = co_await showRenameCodeSheet(this, *found);
        if (!self || !labels)
            co_return;
        try {
            state.renameTotpAccount(id, labels->first, labels->second);
        } catch (const std::exception &error) {
            qCWarning(lcScreens) << "renaming a code entry was not stored:" << error.what();
            toast(QStringLiteral("The change could not be saved."), AppIcon::error, &AppColors::danger);
        }
        break;
    }
    case CodeAction::delete_: {
        const std::optional<bool> confirmed = co_await showDeleteCodeSheet(this, *found);
        // Cancel and dismissing the sheet count the same here: both leave the entry alone.
        if (!self || !confirmed.value_or(false))
            co_return;
        try {
            state.removeTotpAccount(id);
        } catch (const std::exception &error) {
            qCWarning(lcScreens) << "removing a code entry was not stored:" << error.what();
            toast(QStringLiteral("The change could not be saved."), AppIcon::error, &AppColors::danger);
            // Leaves before the message below, which would otherwise announce a removal that
            // failed.
            co_return;
        }
        // The name comes from the copy, since the state no longer holds the entry.
        toast(withoutBidiControls(found->displayName()) + QStringLiteral(" removed"), AppIcon::bin, &AppColors::danger);
        break;
    }
    }
}

void CodesScreen::copy(const QString &id)
{
    const std::optional<TotpAccount> found = entry(id);
    if (!found)
        return;
    QString code;
    try {
        code = found->code(m_context.clock().now());   // the code of this moment, not of the last tick
    } catch (const std::exception &) {
        qCInfo(lcScreens) << "nothing copied: the entry's stored key is unreadable";
        // The clipboard keeps its earlier content, and no toast claims that something was copied.
        return;
    }
    m_context.clipboard().setText(code);
    toast(QStringLiteral("Code copied to clipboard"), AppIcon::check, &AppColors::success);
}

void CodesScreen::toast(const QString &text, AppIcon icon, ColorRef colour)
{
    using namespace std::chrono_literals;
    SnackBar::show(this, text, SnackBarOptions{.icon = icon, .colour = colour, .duration = 2s});
}

} // namespace quillmar
