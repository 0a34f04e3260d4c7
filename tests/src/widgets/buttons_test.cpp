/*
 * Drives buttons, links and switches with synthetic input and checks what they call, how large
 * they are and which colours they show. Callbacks are the controls' link to their owner: an empty
 * one turns a control off, and a switch merely asks and waits for setValue. Colours are read from
 * grabbed pixels and compared with a small tolerance, so sample points are chosen clear of edges
 * and text. Animations run on a hand-driven clock, and the focus tests need an active window
 * before they begin.
 */
#include "widgets/q_button.h"

#include "../theme/manual_animation_clock.h"
#include "../theme/themed_host.h"
#include "widgets/q_switch.h"
#include "widgets/text_link.h"

#include <QFontMetricsF>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmar;
using quillmar::test::blended;
using quillmar::test::near;
using quillmar::test::pixelOf;
using quillmar::test::ThemedHost;

namespace {

// A point on the button's fill, clear of its corners, border and label.
QPoint onFill(const QWidget &button)
{
    // Half the height keeps away from the rounded corners, and 4 from the left lies inside the
    // horizontal padding, before the label starts.
    return {4, button.height() / 2};
}

} // namespace

TEST(QButton, FiresOncePerClick)
{
    ThemedHost host;
    int presses = 0;
    auto *button = host.place(new QButton(QStringLiteral("Continue"), [&] { ++presses; }));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 2);

    // A press that is released outside the button is no click.
    QTest::mousePress(button, Qt::LeftButton);
    // The press was inside, so this shows that the place of the release decides. The count stays
    // at 2, one from the mouse and one from the space key.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(presses, 2);
}

TEST(QButton, WithoutActionIsDimmedAndIgnoresClicks)
{
    ThemedHost host;
    const AppColors &c = host.colors();
    // The empty second argument is an action that cannot be called, which is what makes the button
    // dimmed.
    auto *dimmed = host.place(new QButton(QStringLiteral("Delete"), {}, {.variant = QButtonVariant::dangerSolid}));
    EXPECT_FALSE(dimmed->hasAction());
    EXPECT_EQ(dimmed->opacity(), 0.45);
    EXPECT_EQ(dimmed->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(dimmed, Qt::LeftButton);   // nothing to call, nothing happens
    // In the dark set, red comes to 255 * 0.45 + 10 * 0.55, about 120: the whole button is faded
    // over the window's background and no separate disabled colour is used.
    EXPECT_TRUE(near(pixelOf(*dimmed, onFill(*dimmed)), blended(c.danger, c.bg, 0.45)));

    int presses = 0;
    // The same button comes back to life: giving it an action restores the full fill and the
    // clicks without building a new one.
    dimmed->setOnPressed([&] { ++presses; });
    EXPECT_TRUE(near(pixelOf(*dimmed, onFill(*dimmed)), c.danger));
    QTest::mouseClick(dimmed, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST(QButton, PaddingAndLabelFollowCompactAndExpand)
{
    ThemedHost host;
    const QString label = QStringLiteral("Activation code or invite link");
    const struct {
        bool compact;
        bool expand;
        qreal labelSize;
        qreal vertical;
        qreal horizontal;
    } cases[] = {
        {true, false, 13.5, 13, 24},
        {false, false, 15, 16, 24},
        {false, true, 15, 16, 16},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.compact) + std::to_string(k.expand));
        // Older buttons stay in the window underneath. That does no harm here, as sizes are asked
        // from each button itself.
        auto *button = host.place(new QButton(label, [] {}, {.variant = QButtonVariant::ghost, .expand = k.expand, .compact = k.compact}));
        EXPECT_EQ(button->labelStyle().size, k.labelSize);
        EXPECT_EQ(button->labelStyle().weight, 600);
        const qreal advance = QFontMetricsF(button->labelStyle().font()).horizontalAdvance(label);
        EXPECT_NEAR(button->sizeHint().width(), advance + 2 * k.horizontal, 1.5);   // the layout's own rounding
        // Compact: 1.2 * 13.5 + 2 * 13 = 42.2, rounded up to 43. Otherwise 1.2 * 15 + 2 * 16 = 50.
        // Expanding changes the horizontal padding but not the height.
        EXPECT_EQ(button->sizeHint().height(), std::ceil(1.2 * k.labelSize + 2 * k.vertical));
    }
}

TEST(QButton, FillsTheWidthOnlyWhenExpanded)
{
    ThemedHost host;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    // Without margins the expanded button can reach the column's full 400.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *expanded = new QButton(QStringLiteral("Continue"), [] {});
    auto *shrunk = new QButton(QStringLiteral("Not now"), [] {}, {.variant = QButtonVariant::ghost, .expand = false});
    layout->addWidget(expanded);
    layout->addWidget(shrunk);
    host.place(column, QSize(400, 200));
    // Lays the column out now, so the widths can be read without waiting for the event loop.
    layout->activate();
    EXPECT_EQ(expanded->width(), 400);
    EXPECT_EQ(shrunk->width(), shrunk->sizeHint().width());
}

TEST(QButton, HoverTintFollowsThePointerWhileItHasNoAction)
{
    ThemedHost host;
    const QColor fill = host.colors().raised;
    auto *button = host.place(new QButton(QStringLiteral("Cancel"), [] {}, {.variant = QButtonVariant::secondary}));
    // Sent by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_FALSE(near(pixelOf(*button, onFill(*button)), fill));   // hovered: tinted

    // The leave event arrives while there is no action. If the button ignored it in that state,
    // the tint would still be there when the action returns.
    button->setOnPressed({});   // busy while the pointer is on it, which then moves away
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    button->setOnPressed([] {});
    EXPECT_TRUE(near(pixelOf(*button, onFill(*button)), fill));
}

TEST(QButton, LabelWrapsRatherThanOverflows)
{
    const QButton button(QStringLiteral("Sign in to your organization with a long name"), [] {});
    // At 120 the label needs more lines than at 1000, which the button must report as height.
    EXPECT_GT(button.heightForWidth(120), button.heightForWidth(1000));
}

// Dark takes the value of the `raised` token, while in light that token is white and the fill is a
// pale grey instead.
TEST(QButton, SecondaryFillDependsOnTheTheme)
{
    const struct {
        const char *name;
        AppTheme theme;
        QRgb fill;
    } themes[] = {{"dark", AppTheme::dark(), 0xFF1B1E26}, {"light", AppTheme::light(), 0xFFEDEFF5}};
    for (const auto &t : themes) {
        SCOPED_TRACE(t.name);
        ThemedHost host(t.theme);
        auto *button = host.place(new QButton(QStringLiteral("Cancel"), [] {}, {.variant = QButtonVariant::secondary}));
        EXPECT_TRUE(near(pixelOf(*button, onFill(*button)), QColor::fromRgba(t.fill)));
    }
}

TEST(TextLink, ClickAnywhereOnItsBoxRunsTheAction)
{
    ThemedHost host;
    int taps = 0;
    // Much wider than its text, which is centred below, so the click at (3, 3) lands beside the
    // words and still has to count.
    auto *link = host.place(new TextLink(QStringLiteral("Forgot PIN?"), [&] { ++taps; }), QSize(300, 30));
    link->setAlignment(Qt::AlignHCenter);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(taps, 1);
    // Taking the action away makes the link inert, so the count stays at 1.
    link->setOnTap({});
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(QSwitch, MovesOnlyWhenItsOwnerSetsTheValue)
{
    test::ManualAnimationClock clock;
    ThemedHost host;
    // Empty until the switch asks, so "not asked" differs from "asked for false".
    std::optional<bool> asked;
    auto *toggle = host.place(new QSwitch(false, [&](bool value) { asked = value; }));

    QTest::mouseClick(toggle, Qt::LeftButton);   // the owner ignores the request
    clock.advanceBy(0);
    // A full move's time goes by, so a knob that had started on its own would have arrived by now.
    clock.advanceBy(QSwitch::moveDurationMs);
    EXPECT_EQ(asked, true);
    EXPECT_FALSE(toggle->value());
    EXPECT_EQ(toggle->position(), 0);

    toggle->setValue(true);   // the owner accepts: the knob slides over 200 ms
    // Lets the move that setValue started join the clock at time 0, so the two steps of 100 ms add
    // up to exactly its 200.
    clock.advanceBy(0);
    clock.advanceBy(100);
    EXPECT_GT(toggle->position(), 0.5);   // eased out: well past half at half time
    EXPECT_LT(toggle->position(), 1);
    clock.advanceBy(100);
    EXPECT_EQ(toggle->position(), 1);
    // On the track's left end at half of its 28 height. With the knob at the right, the track's
    // own colour shows there.
    EXPECT_TRUE(near(pixelOf(*toggle, QPoint(8, 14)), host.colors().success));

    asked.reset();
    // The switch asks for the opposite of its present value, which is now true.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(asked, false);
}

TEST(QSwitch, WithoutOnChangedIgnoresClicks)
{
    ThemedHost host;
    auto *toggle = host.place(new QSwitch(true, {}));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->value());
    // The size is the switch's own size hint, as `place` was given none.
    EXPECT_EQ(toggle->size(), QSize(46, 28));
}

// Every control that takes the keyboard focus outlines itself in the accent, in both themes; the
// ring goes with the focus, and a control a click focused shows none. On the accent fill of a
// primary button a white line inside the ring keeps it apart.
TEST(FocusRing, OutlinesTheFocusedControlInTheAccent)
{
    for (const AppTheme &theme : {AppTheme::dark(), AppTheme::light()}) {
        ThemedHost host(theme);
        // Without an active window setFocus gives no real focus, and the checks below would say
        // nothing about the ring.
        ASSERT_TRUE(host.activate());
        const AppColors &c = host.colors();
        // All three controls are placed apart, at 0, 80 and 160 from the top, and each is grabbed
        // on its own.
        auto *deny = host.place(new QButton(QStringLiteral("Deny"), [] {}, {.variant = QButtonVariant::secondary}), QSize(200, 50));
        auto *approve = host.place(new QButton(QStringLiteral("Approve"), [] {}), QSize(200, 50));
        approve->move(0, 80);
        auto *toggle = host.place(new QSwitch(false, [](bool) {}));
        toggle->move(0, 160);
        // On the top edge, halfway along: inside a 2-wide ring, clear of the corners.
        const auto edge = [](QWidget &control, int depth = 1) { return pixelOf(control, QPoint(control.width() / 2, depth)); };
        // Taken before any focus: if the plain edge already looked like the accent, the later
        // matches would prove nothing.
        ASSERT_FALSE(near(edge(*deny), c.accent, 12));

        deny->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(near(edge(*deny), c.accent, 12)) << edge(*deny).name().toStdString();

        approve->setFocus(Qt::BacktabFocusReason);
        EXPECT_FALSE(near(edge(*deny), c.accent, 12)) << "the ring stayed behind";
        // Rows 0 and 1 belong to the ring, so depth 2 is the first row inside it, where the white
        // line runs.
        EXPECT_TRUE(near(edge(*approve, 2), Qt::white, 24)) << edge(*approve, 2).name().toStdString();

        toggle->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(near(edge(*toggle), c.accent, 12));

        // The reason given to setFocus decides about the ring, not the focus itself: the button
        // holds the focus here and stays unmarked.
        deny->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(near(edge(*deny), c.accent, 12)) << "a click's focus is marked";
        // Given back with the window, the focus keeps the mark it had.
        approve->setFocus(Qt::TabFocusReason);
        // The button already has the focus from the click above, and setFocus on the current focus
        // widget does nothing. The detour over the other button makes this a new focus by Tab.
        deny->setFocus(Qt::TabFocusReason);
        deny->clearFocus();
        // Regained for a reason that is neither keyboard nor mouse, so the button has to remember
        // that it was marked before.
        deny->setFocus(Qt::ActiveWindowFocusReason);
        EXPECT_TRUE(near(edge(*deny), c.accent, 12));
    }
}

// A link's ring surrounds its text, reaching beside it into the parent's margin, and stays
// whole where the link fills its parent, as a centred "Forgot PIN?" does.
TEST(FocusRing, ALinkIsRingedAroundItsText)
{
    ThemedHost host;
    ASSERT_TRUE(host.activate());
    auto *flush = host.place(new TextLink(QStringLiteral("Paste from clipboard"), [] {}));
    flush->move(40, 40);
    // Exactly as high as the link, so there is no spare room above or below the text for a ring
    // confined to this parent.
    auto *holder = host.place(new QWidget, QSize(300, flush->height()));
    holder->move(0, 120);
    auto *centred = new TextLink(QStringLiteral("Forgot PIN?"), [] {}, holder);
    centred->setAlignment(Qt::AlignHCenter);
    centred->setGeometry(holder->rect());
    centred->show();
    // The ring is a widget of its own that exists only while it is shown.
    EXPECT_EQ(flush->focusRing(), nullptr);

    for (TextLink *link : {flush, centred}) {
        SCOPED_TRACE(link->label().toStdString());
        link->setFocus(Qt::TabFocusReason);
        const QWidget *ring = link->focusRing();
        ASSERT_NE(ring, nullptr);
        // A child widget is clipped to its parent, so a ring that reaches beyond the parent's
        // rectangle would lose a side.
        EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry())) << "the ring is cut off";
        // Pixels are read from the whole window, as the ring reaches outside the link. Its
        // position is therefore mapped to window coordinates.
        const QRect shown(ring->mapTo(&host.window(), QPoint()), ring->size());
        // One pixel in from the outer edge and halfway down, to stay clear of the rounded corners.
        const QPoint leftSide(shown.left() + 1, shown.center().y());
        EXPECT_TRUE(near(pixelOf(host.window(), leftSide), host.colors().accent, 12));
        EXPECT_TRUE(near(pixelOf(host.window(), QPoint(shown.center().x(), shown.top() + 1)), host.colors().accent, 12));
    }
    // The loop ended with the focus on the centred link, so the first one must have dropped its
    // ring.
    EXPECT_EQ(flush->focusRing(), nullptr) << "the ring went with the focus";
}
