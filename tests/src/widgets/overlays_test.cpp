/*
 * Opens alerts and a snack bar over a navigator in a themed window and checks what they answer,
 * where they sit and which colours they paint. An alert is a route: showAppAlert puts it on top of
 * the navigator and returns a task, record awaits that task and stores the outcome in an
 * AnsweredAlert, and the test then closes the route and reads the outcome. The snack bar test goes
 * through the static functions of SnackBar instead, with the screen widget as its way to the
 * window.
 */
#include "widgets/app_alert.h"
#include "widgets/app_sheet.h"
#include "widgets/snack_bar.h"

#include "../theme/themed_host.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;
using quillmar::test::ThemedHost;

namespace {

// An answer of false is also the starting value, so done is what tells a dismissed alert from one
// still open.
struct AnsweredAlert {
    bool done = false;
    bool answer = false;
};

// Takes both parameters by value so that the coroutine frame owns them: the caller drops the
// returned task at once, and the coroutine goes on alone until the alert is answered.
QCoro::Task<> record(QCoro::Task<bool> task, std::shared_ptr<AnsweredAlert> out)
{
    out->answer = co_await std::move(task);
    out->done = true;
}

struct OverlayFixture : ::testing::Test {
    ThemedHost host{AppTheme::dark(), QSize(680, 720)};
    Navigator *navigator = host.place(new Navigator, QSize(680, 720));
    QWidget *screen = nullptr;

    void SetUp() override
    {
        auto page = std::make_unique<QWidget>();
        // The pointer stays good after the page is moved into the navigator, because the move
        // hands over ownership and leaves the widgets where they are.
        screen = new QWidget(page.get());
        navigator->push(std::move(page));
    }

    std::shared_ptr<AnsweredAlert> alert()
    {
        auto out = std::make_shared<AnsweredAlert>();
        record(showAppAlert(screen, QStringLiteral("Remove Acme?"), QStringLiteral("Its keys will be deleted."),
                            {{QStringLiteral("Cancel"), false}, {QStringLiteral("Remove"), true, true}}),
               out);
        return out;
    }

    QButton *button(const QString &label) const
    {
        for (QButton *candidate : navigator->currentRoute()->page()->findChildren<QButton *>()) {
            if (candidate->label() == label)
                return candidate;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(OverlayFixture, AnAlertAnswersTheChosenActionAndFalseWhenDismissed)
{
    const struct {
        const char *name;
        std::function<void(OverlayFixture &)> close;
        bool answer;
    } cases[] = {
        {"Remove", [](OverlayFixture &f) { QTest::mouseClick(f.button(QStringLiteral("Remove")), Qt::LeftButton); }, true},
        {"Cancel", [](OverlayFixture &f) { QTest::mouseClick(f.button(QStringLiteral("Cancel")), Qt::LeftButton); }, false},
        {"Escape", [](OverlayFixture &f) { QTest::keyClick(f.navigator, Qt::Key_Escape); }, false},
        {"click beside", [](OverlayFixture &f) { QTest::mouseClick(f.navigator->currentRoute()->page(), Qt::LeftButton, {}, QPoint(5, 5)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = alert();
        // The two routes are the page and the alert. The check also proves that the case before
        // left nothing behind, as the cases share one navigator.
        ASSERT_EQ(navigator->routes().size(), 2);
        QStringList texts;
        for (auto *text : navigator->currentRoute()->page()->findChildren<StyledText *>())
            texts.append(text->text());
        EXPECT_EQ(texts, QStringList({"Remove Acme?", "Its keys will be deleted."}));
        EXPECT_EQ(button(QStringLiteral("Remove"))->options().variant, QButtonVariant::dangerGhost);

        c.close(*this);
        ASSERT_TRUE(shown->done);
        EXPECT_EQ(shown->answer, c.answer);
        EXPECT_EQ(navigator->routes().size(), 1);
    }
}

TEST_F(OverlayFixture, ASnackBarSitsAtTheBottomOfTheWindowAndANewOneReplacesIt)
{
    SnackBar::show(screen, QStringLiteral("Code copied to clipboard"), {.icon = AppIcon::check, .colour = &AppColors::success});
    SnackBar *second = SnackBar::show(screen, QStringLiteral("Renamed"));
    // A replaced bar that waits in deleteLater would still be found as a child of the window; this
    // carries the deletion out before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(SnackBar::current(screen), second);
    EXPECT_EQ(host.window().findChildren<SnackBar *>().size(), 1);
    EXPECT_EQ(second->text(), QStringLiteral("Renamed"));
    // QRect::bottom() is top + height - 1, so adding 1 gives the true lower edge: 696 in a window
    // 720 high, a gap of 24.
    EXPECT_EQ(second->geometry().bottom() + 1, 720 - 24);
    EXPECT_EQ(second->width(), 560);

    SnackBar::hide(screen);
    EXPECT_EQ(SnackBar::current(screen), nullptr);
}

// An alert stands apart from the page as clearly in the light theme as in the dark one: there
// its veil is stronger, and in both its card has the sheets' edge.
TEST(AppAlert, StandsApartFromThePageInBothThemes)
{
    const struct {
        const AppTheme theme;
        // Written as AARRGGBB: 0x99 is 153 of 255, an opacity of 0.6, and 0xB8 is 184 of 255,
        // about 0.72. QColor::fromRgba keeps that alpha, which the QColor constructor for a QRgb
        // would drop.
        QRgb veil;
    } cases[] = {{AppTheme::dark(), 0x99060A0A}, {AppTheme::light(), 0xB8060A0A}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme.colors().isDark() ? "dark" : "light");
        ThemedHost host{c.theme, QSize(680, 720)};
        auto *navigator = host.place(new Navigator, QSize(680, 720));
        auto page = std::make_unique<QWidget>();
        QWidget *screen = page.get();
        navigator->push(std::move(page));
        auto shown = std::make_shared<AnsweredAlert>();
        record(showAppAlert(screen, QStringLiteral("Sign out of everything?"), QStringLiteral("Every organization is unenrolled."),
                            {{QStringLiteral("Cancel"), false}, {QStringLiteral("Sign out"), true, true}}),
               shown);
        QCoreApplication::processEvents();
        const AppColors &colors = host.colors();
        const QImage picture = host.window().grab().toImage();
        EXPECT_TRUE(quillmar::test::near(picture.pixelColor(5, 5), quillmar::test::blended(QColor::fromRgba(c.veil), colors.bg, 1.0)));
        const auto *card = navigator->currentRoute()->page()->findChild<SheetScope *>();
        ASSERT_NE(card, nullptr);
        // The middle of the card's top border. The card's position is used directly as a pixel of
        // the window's picture, which needs the alert page to start at the window's corner and a
        // device pixel ratio of 1.
        const QPoint edge(card->geometry().center().x(), card->geometry().top());
        EXPECT_TRUE(quillmar::test::near(picture.pixelColor(edge), quillmar::test::blended(colors.borderStrong, colors.sheet, 1.0), 3))
            << picture.pixelColor(edge).name().toStdString();
        QTest::keyClick(navigator, Qt::Key_Escape);
        EXPECT_TRUE(shown->done);
    }
}
