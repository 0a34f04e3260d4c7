/*
 * Checks how views find their theme through the nearest ThemeScope and how a scope changes it, at
 * once or over 200 ms. Lookups are compared by address with the dark and the light set, which
 * shows that a view gets one whole set and never a mixture. The window's palette and the Probe's
 * counter show the other half: what plain Qt widgets are told, and how often. Handlers that the
 * tests install are global to the program and have to be put back in the end.
 */
#include "theme/theme_scope.h"

#include "manual_animation_clock.h"
#include "themed_host.h"

#include <QEvent>
#include <QStringList>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::test::ManualAnimationClock;
using quillmar::test::ThemedHost;

namespace {

// A view that counts the palette changes that make it repaint.
class Probe : public QWidget {
public:
    using QWidget::QWidget;
    // The animation test sets this back to 0 after placing the view, since being put under a
    // themed window can itself change the palette.
    int paletteChanges = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        // The event is counted and still passed on, so QWidget reacts to it as usual.
        if (event->type() == QEvent::PaletteChange)
            ++paletteChanges;
        QWidget::changeEvent(event);
    }
};

} // namespace

TEST(ThemeScope, ViewsFindTheNearestScope)
{
    ThemedHost host(AppTheme::dark());
    auto *inner = new QWidget(&host.window());
    auto *deep = new QWidget(inner);
    // Set on the middle widget, so `deep` finds it by going up through its parents before it could
    // reach the host's dark scope.
    ThemeScope innerScope(inner, AppTheme::light());

    EXPECT_EQ(&AppColorsX::c(&host.window()), &AppColors::dark());
    EXPECT_EQ(&AppColorsX::c(deep), &AppColors::light());
    QWidget outside;
    EXPECT_EQ(ThemeScope::of(&outside), nullptr);
}

// A stray view is a programming error that must not end a person's program: the program logs it
// once and draws it in its current theme; a test program fails (see the tests' main).
TEST(ThemeScope, AViewOutsideEveryScopeTakesTheProgramsThemeAndIsLoggedOnce)
{
    // Static because a Qt message handler is a plain function pointer, and a lambda that converts
    // to one cannot capture a local list.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previousLog = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (QLatin1String(context.category) == QLatin1String("quillmar.theme"))
            logged.append(text);
    });
    // With an empty handler a stray view goes the logging way instead of failing the test program.
    // The old one is kept to be restored below.
    const ThemeScope::OutsideScopeHandler previous = ThemeScope::setOutsideScopeHandler({});

    QWidget stray;
    EXPECT_EQ(&AppColorsX::c(&stray), &AppColors::dark());   // no scope at all yet
    {
        ThemedHost program(AppTheme::light());
        EXPECT_EQ(&AppColorsX::c(&stray), &AppColors::light());
        program.scope().setTheme(AppTheme::dark(), false);
        EXPECT_EQ(&AppColorsX::c(&stray), &AppColors::dark());
    }
    // Three lookups were made for the stray view, under changing themes, and together they left
    // one message.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().contains(QLatin1String("outside any ThemeScope"))) << logged.front().toStdString();

    QStringList reported;
    ThemeScope::setOutsideScopeHandler([&](const QWidget *view) { reported.append(view->objectName()); });
    stray.setObjectName(QStringLiteral("stray"));
    AppColorsX::c(&stray);
    EXPECT_EQ(reported, QStringList{QStringLiteral("stray")});

    // The handler above captures the local list by reference, so it must not outlive this test.
    ThemeScope::setOutsideScopeHandler(previous);
    qInstallMessageHandler(previousLog);
}

TEST(ThemeScope, AnimatedChangeSwitchesTheWholeSetAtHalfWay)
{
    ManualAnimationClock clock;
    ThemedHost host(AppTheme::dark());
    auto *probe = host.place(new Probe);
    probe->paletteChanges = 0;
    const QColor darkWindow = host.window().palette().color(QPalette::Window);

    host.scope().setTheme(AppTheme::light());
    // A step of 0 ms lets the newly started animation join the timer. Without it, the first real
    // step could pass before the animation counts time.
    clock.advanceBy(0);
    for (int elapsed = 20; elapsed <= 80; elapsed += 20) {   // nothing of the light set yet
        clock.advanceBy(20);
        EXPECT_EQ(&AppColorsX::c(probe), &AppColors::dark()) << elapsed;
        EXPECT_EQ(host.window().palette().color(QPalette::Window), darkWindow) << elapsed;
    }
    EXPECT_EQ(probe->paletteChanges, 0);

    // 80 + 19 = 99 ms is 0.495 of the way, just short of the switch. One more millisecond makes it
    // exactly 0.5.
    clock.advanceBy(19);   // 99 ms
    EXPECT_EQ(&AppColorsX::c(probe), &AppColors::dark());
    clock.advanceBy(1);   // 100 ms: half of 200
    EXPECT_EQ(&AppColorsX::c(probe), &AppColors::light());
    EXPECT_EQ(host.window().palette().color(QPalette::Window), AppColors::light().bg);
    EXPECT_EQ(probe->paletteChanges, 1);   // the views below are told, and repaint

    clock.advanceBy(100);
    EXPECT_EQ(&AppColorsX::c(probe), &AppColors::light());
    EXPECT_EQ(probe->paletteChanges, 1);   // one switch for the whole change
}

TEST(ThemeScope, UnanimatedChangeIsImmediate)
{
    ThemedHost host(AppTheme::light());
    int changes = 0;
    QObject::connect(&host.scope(), &ThemeScope::changed, [&] { ++changes; });
    // With `false` the new set, the palette and the signal are in place when the call returns, so
    // no clock is needed.
    host.scope().setTheme(AppTheme::dark(), false);
    EXPECT_EQ(&host.colors(), &AppColors::dark());
    EXPECT_EQ(host.window().palette().color(QPalette::Highlight), AppColors::dark().accent);
    EXPECT_EQ(changes, 1);
}
