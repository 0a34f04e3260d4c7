/*
 * Keeps one tile per account key and fits the tiles to each new list instead of building them
 * anew. The constructor lays out the fixed parts and wires them to the callbacks in Actions.
 * present() then reuses, creates and drops tiles, tells the reorder helper whether dragging is
 * allowed and brings the column into order. What a callback changes becomes visible with the next
 * present().
 */
#include "screens/accounts/account_list.h"

#include "screens/accounts/account_search_field.h"
#include "screens/accounts/account_tile.h"
#include "screens/accounts/add_account_button.h"
#include "screens/accounts/pull_to_refresh.h"
#include "screens/accounts/scroll_column.h"
#include "screens/accounts/tile_reorder.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

AccountList::AccountList(TimerSource &timers, Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto *column = new ScrollColumn;
    m_scroll = column->scrollArea();
    QVBoxLayout *list = column->layout();
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    QWidget *indicator = PullToRefresh::makeIndicator();
    list->addWidget(indicator);
    m_pull = new PullToRefresh(m_scroll, indicator, m_actions.reload);

    m_search = new AccountSearchField;
    auto *searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(20, 0, 20, 16);
    searchBox->addWidget(m_search);
    list->addLayout(searchBox);
    connect(m_search, &AccountSearchField::textChanged, this, [this](const QString &text) { m_actions.onSearch(text); });

    m_noMatch = new StyledText(QString(), TextRole::bodyMedium);
    m_noMatch->setAlignment(Qt::AlignHCenter);
    m_noMatch->setContentsMargins(20, 40, 20, 0);
    list->addWidget(m_noMatch);

    // Directly in the content's layout: the drag places the lifted tile in the content's
    // coordinates.
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(20, 0, 20, 0);
    m_rows->setSpacing(10);
    list->addLayout(m_rows);

    m_addBox = new QWidget;
    auto *addLayout = new QVBoxLayout(m_addBox);
    addLayout->setContentsMargins(20, 12, 20, 0);
    m_add = new AddAccountButton([this] { m_actions.onAdd(); });
    addLayout->addWidget(m_add);
    list->addWidget(m_addBox);
    list->addSpacing(96);   // the last tile scrolls clear of the window's edge
    list->addStretch();

    m_reorder = new TileReorder(*m_scroll, *m_rows, timers, [this](int from, int to) { m_actions.onReorder(from, to); },
                                this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);
}

AccountList::~AccountList() = default;

void AccountList::present(const Shown &shown, const std::function<QColor(const QString &)> &avatarColor)
{
    // Starts no loop: the field ignores a text it already holds, so presenting what was just typed
    // neither emits textChanged again nor moves the caret.
    m_search->setText(shown.search);
    // A filtered list has other positions than the whole one: with A, B, C filtered to A, C,
    // position 1 is C here but B there, so onReorder would get misleading numbers.
    const bool canReorder = shown.editing && shown.search.isEmpty();

    QList<AccountTile *> order;
    QList<QString> keys;
    QHash<QString, AccountTile *> kept;
    for (const LinkedAccount &account : shown.accounts) {
        const QString key = account.ref.value();
        AccountTile *tile = m_tileOf.value(key);
        if (!tile) {
            // Copied for the closure, because the tile outlives the list that is being presented.
            const AccountRef ref = account.ref;
            tile = new AccountTile([this, ref] { m_actions.onOpen(ref); });
            m_reorder->attach(tile, tile->handle());
        }
        tile->update(account, avatarColor(key), AccountTile::State{.editing = shown.editing, .canReorder = canReorder});
        kept.insert(key, tile);
        keys.append(key);
        order.append(tile);
    }
    // A drag survives updates that leave the list as it was; otherwise its tile goes back.
    if (keys != m_keys || !canReorder)
        m_reorder->cancel();
    m_reorder->setEnabled(canReorder);
    // The next call compares with this: [a, b] followed by [b, a] cancels a drag, the same list
    // again does not.
    m_keys = keys;

    for (auto it = m_tileOf.cbegin(); it != m_tileOf.cend(); ++it) {
        if (!kept.contains(it.key())) {
            // Detached before it is deleted, so that the helper is not left with a dangling tile.
            // Deletion waits for the event loop, so the tile is hidden to vanish at once.
            m_reorder->detach(it.value());
            m_rows->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();   // it may be the sender of the tap that led here
        }
    }
    m_tileOf = std::move(kept);
    // The dragged tile's place in the column is the drag's until it drops.
    bool sameOrder = m_rows->count() == order.size();
    // Updates that change only the content of tiles find the order intact and leave the layout
    // alone.
    for (int i = 0; sameOrder && i < order.size(); ++i)
        sameOrder = m_rows->itemAt(i)->widget() == order[i];
    if (!sameOrder && !m_reorder->isDragging()) {
        // Taking all tiles out first lets the second loop simply append them in order; for a new
        // tile, removeWidget does nothing.
        for (AccountTile *tile : std::as_const(order))
            m_rows->removeWidget(tile);
        for (AccountTile *tile : std::as_const(order)) {
            m_rows->addWidget(tile);
            tile->show();
        }
    }

    const bool noMatch = shown.accounts.isEmpty();
    m_noMatch->setVisible(noMatch);
    m_noMatch->setText(noMatch ? QStringLiteral("No accounts match \"") + shown.search + QStringLiteral("\".") : QString());
    m_addBox->setVisible(!shown.editing);
}

QList<AccountTile *> AccountList::tiles() const
{
    // Read from the layout, not from m_keys. The cast relies on present() adding only tiles to
    // this column.
    QList<AccountTile *> shown;
    for (int i = 0; i < m_rows->count(); ++i)
        shown.append(static_cast<AccountTile *>(m_rows->itemAt(i)->widget()));
    return shown;
}

QString AccountList::noMatchText() const
{
    // isHidden() looks at the line's own flag; isVisible() would also be false while the window is
    // not shown.
    return m_noMatch->isHidden() ? QString() : m_noMatch->text();
}

} // namespace quillmar
