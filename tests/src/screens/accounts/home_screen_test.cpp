/*
 * Drives a HomeScreen with mouse clicks, key strokes and simulated drags, and compares what its
 * widgets show with the app state, the accounts model and the navigator's routes. A test stores
 * deployments with their accounts, starts the services and opens the screen; the skeleton test
 * opens first, because it needs the moment before loading. Later changes come in through the
 * `servers` table followed by a refresh, through the registry, or through push data. The fixture's
 * helpers read the widgets through the `screen` pointer, so they work after open() has set it.
 */
#include "accounts_fixture.h"

#include "screens/accounts/account_details_screen.h"
#include "screens/accounts/account_list.h"
#include "screens/accounts/account_search_field.h"
#include "screens/accounts/account_tile.h"
#include "screens/accounts/add_account_button.h"
#include "screens/accounts/devices_screen.h"
#include "screens/accounts/home_screen.h"
#include "screens/accounts/notice_banner.h"
#include "screens/accounts/pull_to_refresh.h"
#include "screens/accounts/tile_reorder.h"
#include "screens/enrollment/add_account_screen.h"
#include "screens/shell/empty_accounts_view.h"
#include "widgets/icon_button.h"
#include "widgets/icon_view.h"
#include "widgets/push_badge.h"
#include "widgets/q_card.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace quillmar;
using quillmar::test::ServerAnswer;
using quillmar::test::waitUntil;

namespace {

// The menu test counts requests to this path to tell how many deployments a refresh asked.
const QString listPath = QStringLiteral("/api/v1/device/accounts/list");

// Ann carries the optional fields: the tenant name ends up in her subtitle and the identity kind
// gives her the "Directory" label. The ids 77 and 5 also serve the search test, which types them
// and expects no match.
const Json ann = {{"id", 11}, {"orgId", 5}, {"tenantId", 77}, {"email", "ann@acme.test"}, {"displayName", "Ann"},
                  {"tenantName", "Ops Team"}, {"identityKind", "ad_user"}, {"pushEnabled", true}};
// Bob lacks a tenant name and an identity kind, so his kind label is empty, and with push off his
// tile shows no badge.
const Json bob = {{"id", 12}, {"orgId", 5}, {"email", "bob@acme.test"}, {"displayName", "Bob Builder"},
                  {"pushEnabled", false}};
// Carol has no display name. In the tests that store her under the organisation name "Globex" her
// tile carries that title, and her e-mail address still finds it.
const Json globex = {{"id", 21}, {"orgId", 7}, {"email", "carol@globex.test"}};

// Fourteen accounts "User 0" to "User 13": more than the list shows at once.
QList<Json> manyAccounts()
{
    QList<Json> many;
    for (int i = 0; i < 14; ++i)
        many.append(Json{{"id", 100 + i}, {"orgId", 5}, {"email", QStringLiteral("user%1@acme.test").arg(i).toStdString()},
                         {"displayName", QStringLiteral("User %1").arg(i).toStdString()}});
    return many;
}

// An icon without a colour of its own reports an invalid QColor. Falling back to the theme's text1
// gives the comparisons a real colour in that case too.
QColor colourOf(const IconView *icon, const QWidget *context)
{
    return icon->colour().isValid() ? icon->colour() : AppColorsX::c(context).text1;
}

struct HomeScreenTest : test::AccountsFixture {
    // Acme (organisation 5) with Ann and Bob; Globex (organisation 7) with Carol.
    void start(bool globexToo = true)
    {
        store({.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true, .accounts = {ann, bob}});
        if (globexToo)
            store({.id = QStringLiteral("d2"), .orgIds = {7}, .orgName = QStringLiteral("Globex"), .accounts = {globex}});
        h.start();
    }

    // The unique_ptr is handed over to h.show(), so `screen` merely borrows the widget and must
    // not be deleted here.
    HomeScreen *open()
    {
        screen = h.show(std::make_unique<HomeScreen>(*h.context));
        return screen;
    }

    // Titles in list order, leaving out hidden tiles such as those a search filtered away.
    // isVisibleTo() asks about visibility relative to the screen, so the answer does not depend on
    // the window itself being shown.
    QStringList titles() const
    {
        QStringList shown;
        for (AccountTile *tile : screen->list()->tiles()) {
            if (tile->isVisibleTo(screen))
                shown.append(tile->title());
        }
        return shown;
    }

    // Unlike titles(), this also finds hidden tiles. It returns null when no tile has the title,
    // which the update test uses to prove that a dropped account is gone.
    AccountTile *tile(const QString &title) const
    {
        for (AccountTile *candidate : screen->list()->tiles()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }

    QLineEdit *searchEdit() const { return screen->list()->searchField()->lineEdit(); }

    void search(const QString &text)
    {
        // Clearing first lets a test search several times in a row without the texts running
        // together. With an empty text no key is typed and the field simply stays empty.
        searchEdit()->clear();
        QTest::keyClicks(searchEdit(), text);
    }

    QStringList bannerTexts() const
    {
        QStringList texts;
        for (NoticeBanner *banner : screen->banners())
            texts.append(banner->text());
        return texts;
    }

    // Returns null when no visible button has the tooltip; the editing test relies on that to show
    // that "Add account" and "More" have left the header.
    IconButton *headerButton(const QString &tooltip) const
    {
        for (IconButton *button : screen->findChildren<IconButton *>()) {
            if (button->toolTip() == tooltip && button->isVisibleTo(screen))
                return button;
        }
        return nullptr;
    }

    // Presses the tile's handle, moves the pointer by `dy` in a few steps and lets go there.
    void drag(AccountTile *dragged, int dy)
    {
        QWidget *handle = dragged->handle();
        // The path is kept in global coordinates and mapped back for each event, so the pointer
        // reaches the intended spot on the screen even if the handle moves along with the drag.
        const QPoint start = handle->mapToGlobal(handle->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start));
        // Multiplying before dividing makes the last step land exactly on `dy`: for 50 the moves
        // go to 12, 25, 37 and 50. The release then happens at that same point.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(handle, handle->mapFromGlobal(start + QPoint(0, dy * step / 4)));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start + QPoint(0, dy)));
    }

    // The distance from one tile's top to the next one's.
    int pitch() const
    {
        // Needs at least two tiles, since at(1) asserts on a shorter list. The result includes any
        // gap between the tiles, which makes it the distance a drag must cover for one row.
        const auto tiles = screen->list()->tiles();
        return tiles.at(1)->y() - tiles.at(0)->y();
    }

    template<typename Screen>
    Screen *pushed() const
    {
        // The cast gives null when the topmost page is of another type, so a test can use the
        // result both as a check and as the page itself.
        return qobject_cast<Screen *>(h.navigator->currentRoute()->page());
    }

    // Null until open() runs; the helpers dereference it without checking.
    HomeScreen *screen = nullptr;
};

} // namespace

TEST_F(HomeScreenTest, FiltersByTitleEmailOrSubtitleIgnoringCaseAndBlanksAroundTheQuery)
{
    start();
    open();
    const struct {
        const char *typed;
        QStringList titles;
        const char *noMatch;
    } cases[] = {
        {"", {"Ann", "Bob Builder", "Globex"}, ""},
        {"OPS TEAM", {"Ann"}, ""},                               // in Ann's subtitle, in lower case there
        {"  bob  ", {"Bob Builder"}, ""},                        // the query is trimmed
        {"GLOBEX.TEST", {"Globex"}, ""},                         // by e-mail
        {"127.0.0.1", {"Ann", "Bob Builder", "Globex"}, ""},     // every subtitle holds the host
        {"   ", {"Ann", "Bob Builder", "Globex"}, ""},           // blanks filter nothing
        {"77", {}, "No accounts match \"77\"."},                 // tenant ids are not searched
        {"5", {}, "No accounts match \"5\"."},                   // nor organisation ids
        {" Zed ", {}, "No accounts match \" Zed \"."},           // the text as typed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        search(QString::fromUtf8(c.typed));
        // The state keeps the query exactly as typed, blanks included. Trimming affects the
        // matching alone: "  bob  " stays as it is here and still finds Bob Builder.
        EXPECT_EQ(h.state->search(), QString::fromUtf8(c.typed));
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(screen->list()->noMatchText(), QString::fromUtf8(c.noMatch));
        // Outside editing mode the add-account tile stays, matches or not.
        EXPECT_TRUE(screen->list()->addButton()->isVisibleTo(screen));
    }
}

TEST_F(HomeScreenTest, TheClearButtonEmptiesTheFieldAndTheSearch)
{
    start();
    open();
    IconButton *clear = screen->list()->searchField()->clearButton();
    EXPECT_FALSE(clear->isVisibleTo(screen));
    search(QStringLiteral("bob"));
    ASSERT_TRUE(clear->isVisibleTo(screen));

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(searchEdit()->text(), QString());
    EXPECT_EQ(h.state->search(), QString());
    EXPECT_EQ(titles().size(), 3);
    EXPECT_FALSE(clear->isVisibleTo(screen));
}

TEST_F(HomeScreenTest, ANewScreenStartsWithTheSearchTheAppStateKept)
{
    start();
    // The query is set before the screen exists, so no change signal can reach it; the screen has
    // to read the kept state while it is being built.
    h.state->setSearch(QStringLiteral("globex"));
    open();
    EXPECT_EQ(searchEdit()->text(), QStringLiteral("globex"));
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Globex")}));
}

TEST_F(HomeScreenTest, TheSkeletonShowsUntilTheModelLoadedThenTheEmptyView)
{
    open();   // before the services started: nothing is loaded yet
    EXPECT_TRUE(screen->skeletonShown());
    EXPECT_FALSE(screen->emptyViewShown());
    h.shoot(QStringLiteral("home-loading"));

    // No deployment was stored, so loading finishes with zero accounts. That separates "not loaded
    // yet", which shows the skeleton, from "loaded but empty", which shows the empty view.
    h.start();
    EXPECT_FALSE(screen->skeletonShown());
    ASSERT_TRUE(screen->emptyViewShown());
    h.shoot(QStringLiteral("home-empty"));

    QTest::mouseClick(screen->emptyView()->addButton(), Qt::LeftButton);
    EXPECT_TRUE(pushed<AddAccountScreen>());
}

TEST_F(HomeScreenTest, PullingTheEmptyListPastTheTopRefreshes)
{
    // A deployment without accounts still gives the empty view, but unlike having no deployment at
    // all it leaves a server that a refresh can ask.
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    h.start();
    open();
    ASSERT_TRUE(screen->emptyViewShown());
    // Ann appears on the server after the first load, so the screen can learn of her through the
    // refresh alone. The servers are keyed by the deployment's API key id, which is looked up in
    // the registry.
    servers[*h.services->registry().byId(QStringLiteral("d1"))->apiKeyId].accounts = {ann};

    screen->emptyPullToRefresh().refresh();
    // The refresh is still under way when refresh() returns, so the test has to wait for the flag
    // to drop before it looks at the tiles.
    EXPECT_TRUE(screen->emptyPullToRefresh().isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !screen->emptyPullToRefresh().isRefreshing(); }));
    EXPECT_FALSE(screen->emptyViewShown());
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Ann")}));
}

TEST_F(HomeScreenTest, TilesShowTheirStateAndOpenTheirAccount)
{
    start();
    // The callback gets the deployment as const and returns a changed copy. Running the update
    // before open() means the screen finds the revoked status when it is built.
    test::runTask(h.services->registry().update(QStringLiteral("d2"), [](const Deployment &d) {
        return d.copyWith({.status = DeploymentStatus::revoked});
    }));
    open();

    AccountTile *annTile = tile(QStringLiteral("Ann"));
    AccountTile *bobTile = tile(QStringLiteral("Bob Builder"));
    AccountTile *globexTile = tile(QStringLiteral("Globex"));
    ASSERT_TRUE(annTile && bobTile && globexTile);
    EXPECT_EQ(annTile->subtitle(), QStringLiteral("Ops Team · 127.0.0.1"));
    EXPECT_EQ(annTile->kindLabel(), QStringLiteral("Directory"));
    EXPECT_EQ(bobTile->kindLabel(), QString());
    EXPECT_TRUE(annTile->pushBadge()->isVisibleTo(screen));
    EXPECT_FALSE(bobTile->pushBadge()->isVisibleTo(screen));   // push approvals off
    // A deployment that is no longer active: the error icon, no badge, a danger border.
    EXPECT_TRUE(globexTile->errorIcon()->isVisibleTo(screen));
    EXPECT_FALSE(globexTile->pushBadge()->isVisibleTo(screen));
    EXPECT_FALSE(annTile->errorIcon()->isVisibleTo(screen));
    for (AccountTile *each : {annTile, bobTile, globexTile}) {
        EXPECT_TRUE(each->chevron()->isVisibleTo(screen));
        EXPECT_FALSE(each->handle()->isVisibleTo(screen));
    }
    EXPECT_EQ(screen->ownerLine(), QStringLiteral("Signed in as ann@acme.test"));

    QTest::mouseClick(bobTile->card(), Qt::LeftButton);
    auto *details = pushed<AccountDetailsScreen>();
    ASSERT_TRUE(details);
    // The reference is made of deployment id, organisation id and account id: d1, 5 and 12 are
    // Bob's.
    EXPECT_EQ(details->ref(), (AccountRef{QStringLiteral("d1"), 5, 12}));
}

TEST_F(HomeScreenTest, BothWaysToAddAnAccountOpenAddAccount)
{
    start();
    open();
    // Functions instead of stored pointers, so the second control is looked up after the first
    // round has pushed a page and popped it again.
    const std::function<QWidget *()> ways[] = {
        [&]() -> QWidget * { return headerButton(QStringLiteral("Add account")); },
        [&]() -> QWidget * { return screen->list()->addButton(); },
    };
    for (const auto &way : ways) {
        QWidget *control = way();
        ASSERT_TRUE(control);
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_TRUE(pushed<AddAccountScreen>());
        h.navigator->pop();
    }
}

TEST_F(HomeScreenTest, EditingModeHidesTheOwnerLineAndAddTileAndShowsHandlesInsteadOfChevrons)
{
    start();
    open();
    h.state->startEditing();

    EXPECT_EQ(screen->ownerLine(), QString());
    EXPECT_FALSE(screen->list()->addButton()->isVisibleTo(screen));
    EXPECT_FALSE(headerButton(QStringLiteral("Add account")));
    EXPECT_FALSE(headerButton(QStringLiteral("More")));
    const QColor text3 = AppColorsX::c(screen).text3;
    const QColor text4 = AppColorsX::c(screen).text4;
    for (AccountTile *each : screen->list()->tiles()) {
        EXPECT_TRUE(each->handle()->isVisibleTo(screen));
        EXPECT_EQ(colourOf(each->handle(), screen), text3);
        EXPECT_FALSE(each->chevron()->isVisibleTo(screen));
        EXPECT_FALSE(each->pushBadge()->isVisibleTo(screen));
    }
    h.shoot(QStringLiteral("home-editing"));

    // A tile does not open in editing mode.
    QTest::mouseClick(tile(QStringLiteral("Ann"))->card(), Qt::LeftButton);
    // The home screen is the single route left, so the click on the card pushed no details page.
    EXPECT_EQ(h.navigator->routes().size(), 1);

    // Three blanks filter nothing, but the handles are faint and do not drag.
    search(QStringLiteral("   "));
    EXPECT_EQ(titles().size(), 3);
    for (AccountTile *each : screen->list()->tiles())
        EXPECT_EQ(colourOf(each->handle(), screen), text4);
    // A drag over a full row would normally swap Ann and Bob. The spy shows that the model was not
    // touched either, which the tile order alone would not prove.
    QSignalSpy changes(&h.services->accounts(), &AccountsModel::changed);
    drag(tile(QStringLiteral("Ann")), pitch());
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Ann"), QStringLiteral("Bob Builder"), QStringLiteral("Globex")}));

    QTest::mouseClick(screen->findChild<TextLink *>(), Qt::LeftButton);   // "Done"
    EXPECT_FALSE(h.state->editing());
    EXPECT_EQ(screen->ownerLine(), QStringLiteral("Signed in as ann@acme.test"));
    EXPECT_TRUE(screen->list()->addButton()->isVisibleTo(screen));
}

// The header keeps its line: the title stays put and "Done" ends where the menu's icon did.
TEST_F(HomeScreenTest, DoneTakesTheMenuButtonsPlace)
{
    start();
    open();
    // Maps a widget's rectangle into the screen's coordinates, so that widgets with different
    // parents can be compared.
    const auto placed = [&](const QWidget *widget) { return QRect(widget->mapTo(screen, QPoint()), widget->size()); };
    const StyledText *title = nullptr;
    for (const StyledText *text : screen->findChildren<StyledText *>()) {
        if (text->text() == QStringLiteral("Accounts"))
            title = text;
    }
    ASSERT_TRUE(title);
    const QRect titleBefore = placed(title);
    // Has to be measured before editing starts, because headerButton() finds no "More" button
    // afterwards and would return null.
    const QRect more = placed(headerButton(QStringLiteral("More")));
    // The icon is inset by (36 - 22) / 2 = 7 pixels, so "Done" must end 7 pixels left of the
    // button's right edge.
    const int iconRight = more.right() - (36 - 22) / 2;

    h.state->startEditing();
    // Lets pending layout work run, since measuring straight after the switch could still give the
    // old geometry.
    QCoreApplication::processEvents();
    const QRect done = placed(screen->findChild<TextLink *>());
    EXPECT_EQ(placed(title).topLeft(), titleBefore.topLeft());
    EXPECT_EQ(placed(title).height(), titleBefore.height());
    EXPECT_EQ(done.right(), iconRight);
    // Centres of rectangles with different heights are rounded to whole pixels, hence the
    // tolerance of one.
    EXPECT_NEAR(done.center().y(), more.center().y(), 1);
}

TEST_F(HomeScreenTest, DraggingATileByItsHandleReordersToItsFinalPosition)
{
    start();
    open();
    h.state->startEditing();
    QCoreApplication::processEvents();   // the list grows into the owner line's place
    QSignalSpy changes(&h.services->accounts(), &AccountsModel::changed);
    const int row = pitch();
    // The cases build on one another: each starts from the order the previous one left. From Ann,
    // Bob, Globex the first gives Bob, Ann, Globex, the second Globex, Bob, Ann, and the third
    // Bob, Ann, Globex, which the last leaves alone. Reordering the cases would invalidate the
    // expected lists.
    const struct {
        const char *name;
        const char *dragged;
        int rows;   // how far, in rows (fractions count)
        QStringList after;
        bool reordered;
    } cases[] = {
        {"one row down lands one row lower", "Ann", 1, {"Bob Builder", "Ann", "Globex"}, true},
        {"two rows up", "Globex", -2, {"Globex", "Bob Builder", "Ann"}, true},
        {"past the end stops at the end", "Globex", 6, {"Bob Builder", "Ann", "Globex"}, true},
        {"a third of a row comes back", "Ann", 0, {"Bob Builder", "Ann", "Globex"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        // A `rows` of 0 stands for a third of a row, as the int cannot hold the fraction: with a
        // pitch of 72 the tile moves by 24 pixels.
        drag(tile(QString::fromUtf8(c.dragged)), c.rows ? c.rows * row : row / 3);
        EXPECT_FALSE(screen->list()->reorder().isDragging());
        EXPECT_EQ(titles(), c.after);
        // Collected separately from the tiles, to show that the new order reached the model and
        // not just the widgets.
        QStringList model;
        for (const LinkedAccount &account : h.services->accounts().accounts())
            model.append(account.title());
        EXPECT_EQ(model, c.after);
        // A completed reorder emits exactly one change, however many rows it crossed; a tile that
        // comes back emits none.
        EXPECT_EQ(changes.size(), c.reordered ? 1 : 0);
    }
}

TEST_F(HomeScreenTest, TheDraggedTileIsDrawnLargerAndScrollsTheListNearItsEdge)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .accounts = manyAccounts()});
    h.start();
    open();
    h.state->startEditing();
    QCoreApplication::processEvents();   // the list grows into the owner line's place
    QScrollBar *bar = screen->list()->scrollArea()->verticalScrollBar();
    // Without overflow there would be nothing to scroll, and the checks below would say nothing
    // about it.
    ASSERT_GT(bar->maximum(), 0);

    AccountTile *first = tile(QStringLiteral("User 0"));
    QWidget *handle = first->handle();
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start));
    // The enlarged picture exists from the press on, before the pointer has moved.
    QWidget *lifted = screen->list()->reorder().lifted();
    ASSERT_TRUE(lifted);
    // The scale is 2 percent, with two pixels of slack: a tile 400 wide should give 408, and 406
    // to 410 pass.
    EXPECT_NEAR(lifted->width(), first->width() * 1.02, 2);
    EXPECT_NEAR(lifted->height(), first->height() * 1.02, 2);

    // To the bottom edge of the list: the list follows while time passes, not before.
    QWidget *viewport = screen->list()->scrollArea()->viewport();
    // Four pixels above the viewport's lower border, which is close enough to set off the
    // scrolling while still inside the list.
    const QPoint edge = viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 4));
    QTest::mouseMove(handle, handle->mapFromGlobal(edge));
    EXPECT_EQ(bar->value(), 0);
    h.timers.advance(60);
    EXPECT_GT(bar->value(), 0);
    // Time enough for the list to run on towards its end while the pointer rests at the edge.
    h.timers.advance(2000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(edge));

    // Only a list that scrolled along lets the tile reach the end.
    EXPECT_FALSE(screen->list()->reorder().lifted());
    EXPECT_EQ(titles().last(), QStringLiteral("User 0"));
    EXPECT_EQ(h.services->accounts().accounts().last().title(), QStringLiteral("User 0"));
    // The release must also stop the scrolling timer, or the list would keep moving after the
    // drop.
    EXPECT_EQ(h.timers.activeCount(), 0);
}

TEST_F(HomeScreenTest, UpdatesKeepTheSearchFieldsTextCaretFocusAndTheScrollPosition)
{
    QList<Json> many = manyAccounts();
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .accounts = many});
    h.start();
    open();
    // A widget has keyboard focus only in an active window, so the hasFocus() check below depends
    // on this.
    ASSERT_TRUE(h.activate());
    QScrollBar *bar = screen->list()->scrollArea()->verticalScrollBar();
    searchEdit()->setFocus();
    QTest::keyClicks(searchEdit(), QStringLiteral("user"));
    // The caret goes between "us" and "er" on purpose: QLineEdit::setText() moves it to the end,
    // so rewriting the field during an update would show up as position 4.
    searchEdit()->setCursorPosition(2);
    bar->setValue(60);
    QLineEdit *edit = searchEdit();
    AccountTile *kept = tile(QStringLiteral("User 3"));

    // A refresh renames one account and drops another beneath the field.
    many[5]["displayName"] = "Renamed";
    many.removeAt(9);
    servers[*h.services->registry().byId(QStringLiteral("d1"))->apiKeyId].accounts = many;
    test::runTask(h.services->accounts().refresh());

    EXPECT_EQ(searchEdit(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("user"));
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(bar->value(), 60);
    // The same pointer as before: the tile of an unchanged account is reused rather than built
    // anew.
    EXPECT_EQ(tile(QStringLiteral("User 3")), kept);
    EXPECT_TRUE(tile(QStringLiteral("Renamed")));
    EXPECT_FALSE(tile(QStringLiteral("User 9")));
}

TEST_F(HomeScreenTest, TheMenuTurnsOnEditingOrRefreshesAndCancelDoesNothing)
{
    start();
    open();
    // "Reorder" has to come last, because it leaves editing mode on and that hides the "More"
    // button the next round would click.
    const struct {
        const char *item;
        bool editing;
        int refreshes;
    } cases[] = {
        {"Cancel", false, 0},
        {"Refresh", false, 2},   // one request per deployment
        {"Reorder", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        // The server's count keeps growing, so the requests of one case are taken as the
        // difference from this starting value.
        const int listed = h.server.count(listPath);
        QTest::mouseClick(headerButton(QStringLiteral("More")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 2; }));
        if (QString::fromUtf8(c.item) == QLatin1String("Cancel"))
            h.shoot(QStringLiteral("home-menu"));
        QWidget *item = nullptr;
        // The menu is a page on the navigator, and its entries are recognised by their accessible
        // names.
        for (QWidget *candidate : h.navigator->currentRoute()->page()->findChildren<QWidget *>()) {
            if (candidate->accessibleName() == QString::fromUtf8(c.item))
                item = candidate;
        }
        ASSERT_TRUE(item);
        QTest::mouseClick(item, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 1; }));
        // Counting waits until the menu has closed and the refresh has ended, as requests might
        // otherwise still be missing from the count.
        ASSERT_TRUE(waitUntil([&] { return !screen->list()->pullToRefresh().isRefreshing(); }));
        EXPECT_EQ(h.state->editing(), c.editing);
        EXPECT_EQ(h.server.count(listPath) - listed, c.refreshes);
    }
}

TEST_F(HomeScreenTest, AFailedRefreshKeepsTheAccountsAndRaisesItsBanner)
{
    start();
    open();
    EXPECT_TRUE(bannerTexts().isEmpty());
    // Just Globex's server fails while Acme's goes on answering, and all three accounts must
    // survive, Globex's included.
    servers[*h.services->registry().byId(QStringLiteral("d2"))->apiKeyId].failure =
        ServerAnswer::json(500, {{"error", "Directory unavailable"}});

    test::runTask(h.services->accounts().refresh());

    ASSERT_EQ(screen->banners().size(), 1);
    EXPECT_EQ(screen->banners().first()->icon(), AppIcon::cloudOff);
    EXPECT_EQ(screen->banners().first()->text(), *h.services->accounts().lastError());
    // This banner has no dismiss button, in contrast to those for signed-out notices and new
    // devices.
    EXPECT_FALSE(screen->banners().first()->dismissButton());
    EXPECT_EQ(titles().size(), 3);
}

TEST_F(HomeScreenTest, SignedOutNoticesShowOneBannerPerLabelAndItsDismissClearsThemAll)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .accounts = {ann}});
    store({.id = QStringLiteral("d2"), .orgIds = {7}, .accounts = {globex}});   // also "Acme"
    store({.id = QStringLiteral("d3"), .orgIds = {8}, .orgName = QStringLiteral("Initech"), .accounts = {bob}});
    h.start();
    open();
    // Every server signs this computer out.
    servers.clear();
    test::runTask(h.services->accounts().refresh());

    // Three notices but two banners: d1 and d2 share the label "Acme" and are shown as one.
    EXPECT_EQ(h.services->accounts().signedOutNotices().size(), 3);
    EXPECT_EQ(bannerTexts(),
              QStringList({QStringLiteral("This computer was signed out of Acme from another phone or by an administrator."),
                           QStringLiteral("This computer was signed out of Initech from another phone or by an administrator.")}));
    EXPECT_TRUE(screen->emptyViewShown());

    QTest::mouseClick(screen->banners().first()->dismissButton(), Qt::LeftButton);
    EXPECT_TRUE(h.services->accounts().signedOutNotices().isEmpty());
    // The notices are gone at once, whereas the banners may take a few turns of the event loop to
    // follow.
    EXPECT_TRUE(waitUntil([&] { return bannerTexts().isEmpty(); }));
}

TEST_F(HomeScreenTest, TheNewDeviceAlertLeadsToTheDevicesOfTheFirstMatchingDeployment)
{
    start();
    open();
    const struct {
        const char *name;
        PushPayload payload;
        // The deployment whose devices the tap opens; nullopt means that the tap opens no page.
        // The payload carries the organisation as text, so "7" has to match the number 7 in
        // Globex's deployment.
        std::optional<const char *> devicesOf;
    } cases[] = {
        {"no organisation: the first deployment", {{"type", "new_device"}, {"device_name", "Pixel 8"}}, "d1"},
        {"Globex's organisation", {{"type", "new_device"}, {"device_name", "Pixel 8"}, {"org_id", "7"}}, "d2"},
        {"an organisation nobody serves", {{"type", "new_device"}, {"device_name", "Pixel 8"}, {"org_id", "99"}},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::runTask(h.services->push().handleData(c.payload));
        // The alert is not dismissed between the cases, so a single banner also shows that a new
        // alert replaces the one before instead of adding to it.
        ASSERT_EQ(screen->banners().size(), 1);
        NoticeBanner *alert = screen->banners().first();
        EXPECT_EQ(alert->icon(), AppIcon::phoneLocked);
        EXPECT_EQ(alert->text(), QStringLiteral("Pixel 8 was added to your account. Not you? Tap to review your devices."));

        QTest::mouseClick(alert, Qt::LeftButton);
        if (c.devicesOf) {
            auto *devices = pushed<DevicesScreen>();
            ASSERT_TRUE(devices);
            EXPECT_EQ(devices->deploymentId(), QString::fromUtf8(*c.devicesOf));
            h.navigator->pop();
        } else {
            EXPECT_EQ(h.navigator->routes().size(), 1);
        }
        // The tap leaves the alert in place.
        EXPECT_TRUE(h.services->push().newDeviceAlert().has_value());
    }

    QTest::mouseClick(screen->banners().first()->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(h.services->push().newDeviceAlert().has_value());
    EXPECT_TRUE(screen->banners().isEmpty());
}

TEST_F(HomeScreenTest, Pictures)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true, .accounts = {ann, bob}});
    store({.id = QStringLiteral("d2"), .orgIds = {7}, .orgName = QStringLiteral("Globex"), .accounts = {globex}});
    store({.id = QStringLiteral("d3"), .orgIds = {8}, .orgName = QStringLiteral("Initech"),
           .accounts = {Json{{"id", 31}, {"orgId", 8}, {"email", "ann@initech.test"}}}});
    store({.id = QStringLiteral("d4"), .orgIds = {9}, .orgName = QStringLiteral("Umbrella"),
           .accounts = {Json{{"id", 41}, {"orgId", 9}, {"email", "ann@umbrella.test"}}}});
    h.start();
    // Globex no longer active, Initech's server failing, Umbrella signed this computer out.
    test::runTask(h.services->registry().update(QStringLiteral("d2"), [](const Deployment &d) {
        return d.copyWith({.status = DeploymentStatus::revoked});
    }));
    servers[*h.services->registry().byId(QStringLiteral("d3"))->apiKeyId].failure =
        ServerAnswer::json(500, {{"error", "Directory unavailable"}});
    // An absent server entry signs the computer out, whereas the `failure` set for d3 is a mere
    // error that keeps its account.
    servers.remove(*h.services->registry().byId(QStringLiteral("d4"))->apiKeyId);
    open();
    test::runTask(h.services->accounts().refresh());
    test::runTask(h.services->push().handleData({{"type", "new_device"}, {"device_name", "Pixel 8"}}));

    // One banner each for the failed refresh, the sign-out from Umbrella and the new device.
    EXPECT_EQ(screen->banners().size(), 3);
    // Five accounts were stored and Umbrella's went with the sign-out. Ann, Bob, the revoked
    // Globex and the failing Initech remain.
    EXPECT_EQ(titles().size(), 4);
    h.shoot(QStringLiteral("home"));
}
