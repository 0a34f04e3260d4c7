#pragma once

#include "state/linked_account.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace quillmar {

class AccountSearchField;
class AccountTile;
class AddAccountButton;
class PullToRefresh;
class StyledText;
class TileReorder;
class TimerSource;

// The home screen's scrolling list: the search field, the account tiles (reorderable by their
// handles in editing mode), the add-account tile, and a reload when pulled past the top. Built
// once; tiles are kept by account key, so focus, caret and scroll position survive updates.
class AccountList : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString &)> onSearch;
        std::function<void(const AccountRef &)> onOpen;
        std::function<void()> onAdd;
        std::function<void(int from, int to)> onReorder;
        std::function<QCoro::Task<>()> reload;   // must catch its own failures
    };

    struct Shown {
        QList<LinkedAccount> accounts;   // already filtered, in order
        QString search;                  // as typed
        bool editing = false;
    };

    AccountList(TimerSource &timers, Actions actions, QWidget *parent = nullptr);
    ~AccountList() override;

    void present(const Shown &shown, const std::function<QColor(const QString &)> &avatarColor);

    AccountSearchField *searchField() const { return m_search; }
    QScrollArea *scrollArea() const { return m_scroll; }
    PullToRefresh &pullToRefresh() const { return *m_pull; }
    TileReorder &reorder() const { return *m_reorder; }
    // The tiles in list order.
    QList<AccountTile *> tiles() const;
    // The no-match line's text; empty while it is hidden.
    QString noMatchText() const;
    AddAccountButton *addButton() const { return m_add; }

private:
    Actions m_actions;
    QScrollArea *m_scroll;
    PullToRefresh *m_pull;
    AccountSearchField *m_search;
    StyledText *m_noMatch;
    QVBoxLayout *m_rows;
    QHash<QString, AccountTile *> m_tileOf;   // by account key
    QList<QString> m_keys;                    // the keys last shown, in order
    QWidget *m_addBox;
    AddAccountButton *m_add;
    TileReorder *m_reorder;
};

} // namespace quillmar
