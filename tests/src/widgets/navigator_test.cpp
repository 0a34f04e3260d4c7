/*
 * Drives a Navigator through pushes, pops, replacements, key presses and clicks, and checks the
 * stack of routes together with the answer a push gives back. A push puts its route on the stack
 * at once and its task finishes when that route leaves, so the tests keep the watched task and
 * read done and value after the step that should end it. NavigatorFixture starts its tests with
 * the route "first" in place; the last test builds its own navigator because it has to destroy it.
 * Pages carry object names, which lets namesOf compare the whole stack as a list of strings.
 */
#include "widgets/navigator.h"

#include "../theme/themed_host.h"
#include "awaited.h"
#include "widgets/back_link.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::test::ThemedHost;
using quillmar::test::watch;

namespace {

std::unique_ptr<QWidget> page(const QString &name)
{
    auto widget = std::make_unique<QWidget>();
    widget->setObjectName(name);
    return widget;
}

std::unique_ptr<Route> route(const QString &name)
{
    return std::make_unique<Route>(page(name));
}

// Lists the page names from the bottom of the stack to the top, so the last entry is the current
// route.
QStringList namesOf(const Navigator &navigator)
{
    QStringList names;
    for (const Route *r : navigator.routes())
        names.append(r->page()->objectName());
    return names;
}

// A navigator filling a themed window, starting with the route "first".
struct NavigatorFixture : ::testing::Test {
    ThemedHost host;
    // Members are initialised in the order they are declared: the host has to exist before it can
    // place the navigator, and the navigator before "first" is pushed onto it.
    Navigator *navigator = host.place(new Navigator, QSize(480, 640));
    std::shared_ptr<test::Awaited<std::monostate>> first = watch(navigator->push(route("first")));
};

} // namespace

TEST_F(NavigatorFixture, PushedRouteAnswersTheValueItIsPoppedWith)
{
    auto confirmed = watch(navigator->push<bool>(route("confirm")));
    EXPECT_EQ(namesOf(*navigator), QStringList({"first", "confirm"}));
    EXPECT_TRUE(navigator->currentRoute()->isCurrent());
    EXPECT_FALSE(confirmed->done);

    navigator->pop(true);
    ASSERT_TRUE(confirmed->done);
    // An empty optional is not equal to true, so this also proves that the value itself arrived.
    EXPECT_EQ(confirmed->value, true);
    EXPECT_EQ(namesOf(*navigator), QStringList({"first"}));
}

TEST_F(NavigatorFixture, PopWithoutValueOrOfAnotherTypeAnswersNone)
{
    auto plain = watch(navigator->push<QString>(route("a")));
    navigator->pop();
    EXPECT_TRUE(plain->done);
    EXPECT_EQ(plain->value, std::nullopt);

    auto mistyped = watch(navigator->push<QString>(route("b")));
    // An int cannot answer a route pushed for a QString. The route still leaves and its task still
    // finishes, so the mismatch shows up as none rather than as a refused pop.
    navigator->pop(42);
    EXPECT_TRUE(mistyped->done);
    EXPECT_EQ(mistyped->value, std::nullopt);
}

TEST_F(NavigatorFixture, OnlyTheTopOpaqueRouteAndAnythingAboveItShow)
{
    watch(navigator->push(route("second")));
    QWidget *firstPage = navigator->routes().first()->page();
    QWidget *secondPage = navigator->currentRoute()->page();
    EXPECT_FALSE(firstPage->isVisible());
    EXPECT_TRUE(secondPage->isVisible());
    EXPECT_EQ(secondPage->geometry(), navigator->rect());

    watch(navigator->push(std::make_unique<Route>(page("overlay"), false)));
    EXPECT_TRUE(secondPage->isVisible());   // under a route that is not opaque

    // The overlay is on top by now, so the size checked below belongs to a covered route: a resize
    // has to reach visible pages further down, not just the current one.
    host.window().resize(600, 700);
    navigator->resize(600, 700);
    EXPECT_EQ(secondPage->size(), QSize(600, 700));
}

TEST_F(NavigatorFixture, ReplacedRouteAnswersNoneAndTheNewOneTakesItsPlace)
{
    auto middle = watch(navigator->push<int>(route("middle")));
    Route *middleRoute = navigator->currentRoute();
    watch(navigator->push(route("top")));

    auto replacement = watch(navigator->replace<int>(middleRoute, route("replacement")));
    EXPECT_TRUE(middle->done);
    EXPECT_EQ(middle->value, std::nullopt);
    EXPECT_EQ(namesOf(*navigator), QStringList({"first", "replacement", "top"}));
    EXPECT_FALSE(replacement->done);

    // The first pop takes "top" away, which leaves the replacement current; the 7 then goes to the
    // task from replace, not to the one "middle" was pushed with.
    navigator->pop();
    navigator->pop(7);
    EXPECT_EQ(replacement->value, 7);
}

TEST_F(NavigatorFixture, ReplacingARouteThatIsGoneChangesNothing)
{
    watch(navigator->push(route("gone")));
    // A QPointer turns null if the popped route is destroyed, where a plain pointer would dangle
    // by the time replace gets it.
    QPointer<Route> gone = navigator->currentRoute();
    navigator->pop();

    auto replacement = watch(navigator->replace(gone, route("late")));
    EXPECT_TRUE(replacement->done);
    EXPECT_EQ(namesOf(*navigator), QStringList({"first"}));
}

TEST_F(NavigatorFixture, PushAndRemoveAllLeavesTheNewRouteAlone)
{
    auto second = watch(navigator->push<int>(route("second")));
    auto shell = watch(navigator->pushAndRemoveAll(route("shell")));

    EXPECT_EQ(namesOf(*navigator), QStringList({"shell"}));
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(second->done);
    EXPECT_EQ(second->value, std::nullopt);
    EXPECT_FALSE(shell->done);
    EXPECT_TRUE(navigator->currentRoute()->isFirst());
}

TEST_F(NavigatorFixture, PopUntilFirstIgnoresGuardsAndAnswersNone)
{
    auto second = watch(navigator->push<int>(route("second")));
    watch(navigator->push(route("third")));
    // This guard refuses whenever it is asked, so reaching "first" shows that popUntilFirst did
    // not let it decide.
    navigator->currentRoute()->setPopGuard([] { return false; });

    navigator->popUntilFirst();
    EXPECT_EQ(namesOf(*navigator), QStringList({"first"}));
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(first->done);
    EXPECT_TRUE(navigator->routes().first()->page()->isVisible());
}

TEST_F(NavigatorFixture, MaybePopRespectsTheGuardAndNeverPopsTheFirstRoute)
{
    EXPECT_FALSE(navigator->maybePop());
    navigator->pop();
    EXPECT_EQ(namesOf(*navigator), QStringList({"first"}));

    bool allowed = false;
    auto guarded = watch(navigator->push<int>(route("guarded")));
    // Captures by reference, so changing allowed below changes the next answer without setting a
    // new guard.
    navigator->currentRoute()->setPopGuard([&] { return allowed; });
    EXPECT_FALSE(navigator->maybePop(1));
    EXPECT_FALSE(guarded->done);

    allowed = true;
    EXPECT_TRUE(navigator->maybePop(1));
    EXPECT_EQ(guarded->value, 1);
}

TEST_F(NavigatorFixture, EscapeAndTheBackButtonAskTheTopRouteToPop)
{
    auto editing = std::make_unique<QWidget>();
    auto *field = new QLineEdit(editing.get());
    auto withField = watch(navigator->push(std::make_unique<Route>(std::move(editing))));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);   // the field leaves Escape to the route
    EXPECT_TRUE(withField->done);

    auto second = watch(navigator->push(route("second")));
    QTest::mouseClick(navigator->currentRoute()->page(), Qt::BackButton);
    EXPECT_TRUE(second->done);

    QTest::keyClick(navigator->currentRoute()->page(), Qt::Key_Escape);
    EXPECT_EQ(namesOf(*navigator), QStringList({"first"}));
}

TEST_F(NavigatorFixture, BackLinkPopsUnlessTheRouteRefusesOrIsTheFirst)
{
    auto linkOnFirst = std::make_unique<QWidget>();
    auto *firstLink = new BackLink(QStringLiteral("Back"), linkOnFirst.get());
    watch(navigator->pushAndRemoveAll(std::make_unique<Route>(std::move(linkOnFirst))));
    QTest::mouseClick(firstLink, Qt::LeftButton);
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_TRUE(firstLink->isVisible());

    auto linkOnSecond = std::make_unique<QWidget>();
    auto *secondLink = new BackLink(QStringLiteral("Accounts"), linkOnSecond.get());
    auto second = watch(navigator->push(std::make_unique<Route>(std::move(linkOnSecond))));
    bool allowed = false;
    navigator->currentRoute()->setPopGuard([&] { return allowed; });
    QTest::mouseClick(secondLink, Qt::LeftButton);
    EXPECT_FALSE(second->done);
    allowed = true;
    QTest::mouseClick(secondLink, Qt::LeftButton);
    EXPECT_TRUE(second->done);
}

TEST_F(NavigatorFixture, RoutesFindTheirRouteAndNavigatorFromInside)
{
    auto screen = std::make_unique<QWidget>();
    // Two levels below the page, so the lookups have to climb through a parent that is not itself
    // a page.
    auto *inner = new QWidget(new QWidget(screen.get()));
    watch(navigator->push(std::make_unique<Route>(std::move(screen))));
    EXPECT_EQ(Route::of(inner), navigator->currentRoute());
    EXPECT_EQ(Navigator::of(inner), navigator);
    EXPECT_EQ(Navigator::rootOf(inner), navigator);
}

TEST(Navigator, RoutesLeftWhenItGoesAnswerNone)
{
    ThemedHost host;
    // Declared after the host, so it goes first even if the test ends early. Its destruction also
    // takes it off the window's list of children, which keeps the window from deleting it again.
    auto navigator = std::make_unique<Navigator>(&host.window());
    auto first = watch(navigator->push(route("first")));
    auto second = watch(navigator->push<int>(route("second")));
    navigator.reset();
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(second->done);
    EXPECT_EQ(second->value, std::nullopt);
}
