/*
 * Opens bottom-level screens and sheets on a real Navigator and checks how a sheet closes, what it
 * answers and where it sits. showAppSheet hands back a task, and watch() awaits it in the
 * background, so a test can act as the user and then look at the answer. A sheet ends either with
 * the value its content pops or with no value, by the veil or Escape. Content is moved into the
 * sheet, so pointers to it are taken beforehand.
 */
#include "widgets/app_sheet.h"

#include "../theme/themed_host.h"
#include "awaited.h"
#include "widgets/q_button.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::test::ThemedHost;
using quillmar::test::watch;

namespace {

// Sheet content of a fixed height with a button that answers "picked".
class PickSheet : public QWidget {
public:
    PickSheet()
    {
        auto *layout = new QVBoxLayout(this);
        // The navigator is looked up at the click and not here, because the content has no parent
        // yet while it is being built.
        button = new QButton(QStringLiteral("Pick"), [this] { Navigator::of(this)->pop(QStringLiteral("picked")); });
        layout->addWidget(button);
        setFixedHeight(200);
    }

    // Owned by the sheet through its layout. Tests copy the pointer before they give the content
    // away.
    QButton *button;
};

// The host must be declared before the navigator, whose initialiser places it in the host's
// window.
struct SheetFixture : ::testing::Test {
    ThemedHost host{AppTheme::dark(), QSize(1000, 800)};
    Navigator *navigator = host.place(new Navigator, QSize(1000, 800));
    QWidget *screen = nullptr;

    void SetUp() override
    {
        // Gives the navigator a first route, so that sheets have a screen to open from and one
        // route is left once they close.
        auto page = std::make_unique<QWidget>();
        screen = new QWidget(page.get());
        watch(navigator->push(std::move(page)));
    }
};

} // namespace

TEST_F(SheetFixture, AnswersTheValueItsContentPopsWith)
{
    auto content = std::make_unique<PickSheet>();
    QButton *button = content->button;
    auto answer = watch(showAppSheet<QString>(screen, std::move(content)));
    // The task stays pending for as long as the sheet is open.
    EXPECT_FALSE(answer->done);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value, QStringLiteral("picked"));
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(SheetFixture, ClosesWithoutAnswerOnAClickOnTheVeilOrEscape)
{
    auto byVeil = watch(showAppSheet<QString>(screen, std::make_unique<PickSheet>()));
    // The route's page covers the whole navigator. At 1000 by 800 the sheet begins at (280, 300),
    // so a click at (10, 10) meets only the veil.
    QWidget *veil = navigator->currentRoute()->page();
    QTest::mouseClick(veil, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(byVeil->done);
    // No value tells a dismissed sheet from one that answered, even with an empty string.
    EXPECT_EQ(byVeil->value, std::nullopt);

    auto byEscape = watch(showAppSheet<QString>(screen, std::make_unique<PickSheet>()));
    QTest::keyClick(navigator->currentRoute()->page(), Qt::Key_Escape);
    ASSERT_TRUE(byEscape->done);
    EXPECT_EQ(byEscape->value, std::nullopt);
}

TEST_F(SheetFixture, AClickInsideTheSheetDoesNotCloseIt)
{
    auto content = std::make_unique<PickSheet>();
    QWidget *sheet = content.get();
    auto answer = watch(showAppSheet<QString>(screen, std::move(content)));
    // 10 above the lower edge of the 200 high content.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 190));
    EXPECT_FALSE(answer->done);
}

TEST_F(SheetFixture, SitsCentredOverAVeilAtMost440Wide)
{
    auto content = std::make_unique<PickSheet>();
    QWidget *sheet = content.get();
    watch(showAppSheet<QString>(screen, std::move(content)));
    auto *route = qobject_cast<SheetRoute *>(navigator->currentRoute());
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->isOpaque());
    EXPECT_TRUE(screen->isVisible());   // the screen stays visible under the veil
    // Centred: (1000 - 440) / 2 = 280 from the left and (800 - 200) / 2 = 300 from the top.
    EXPECT_EQ(route->scope()->geometry(), QRect(280, 300, 440, 200));
    // The veil colour brings its own alpha, so an opacity of 1.0 blends it over the background
    // exactly once.
    EXPECT_TRUE(test::near(test::pixelOf(*route->page(), QPoint(5, 5)),
                           test::blended(QColor::fromRgba(SheetRoute::veilColour), host.colors().bg, 1.0)));

    navigator->resize(400, 200);   // narrow: 24 at the sides; short: 24 above and below
    // 400 - 2 * 24 = 352 wide and 200 - 2 * 24 = 152 high. The scope gets shorter than the
    // content's fixed 200 and still remains its direct parent.
    EXPECT_EQ(route->scope()->geometry(), QRect(24, 24, 352, 152));
    EXPECT_EQ(sheet->parentWidget(), route->scope());
}

TEST_F(SheetFixture, TellsItsContentThatItIsADialog)
{
    auto content = std::make_unique<PickSheet>();
    QWidget *inside = content->button;
    watch(showAppSheet<QString>(screen, std::move(content)));
    // Asked from a button deep in the content, so the answer is found by way of its parents.
    EXPECT_TRUE(SheetScope::isDialog(inside));
    EXPECT_FALSE(SheetScope::isDialog(screen));
}
