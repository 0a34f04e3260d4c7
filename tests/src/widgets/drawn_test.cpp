/*
 * Checks widgets that paint themselves, by reading pixels at points worked out from their geometry
 * and by asking them for the progress, colour or stroke they show. Translucent colours are blended
 * over the host's background before they are compared. The test of the sliding ring steps a
 * ManualAnimationClock by hand; the others need no time to pass.
 */
#include "../theme/manual_animation_clock.h"
#include "../theme/themed_host.h"
#include "widgets/countdown_ring.h"
#include "widgets/face_id_icon.h"
#include "widgets/scanner_scrim.h"
#include "widgets/spinner.h"

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::test::blended;
using quillmar::test::ManualAnimationClock;
using quillmar::test::near;
using quillmar::test::pixelOf;
using quillmar::test::ThemedHost;

namespace {

// Middle of the ring's stroke at 12, 3, 6 and 9 o'clock of a ring of diameter 126, stroke 7.
const QPoint top(63, 3);
// The stroke is 7 wide, so its middle lies 3.5 in from the edge: at 3.5 on the near side and at
// 126 - 3.5 = 122.5 on the far side, hence pixels 3 and 122. The centre is at 63.
const QPoint right(122, 63);
const QPoint bottom(63, 122);
const QPoint left(3, 63);

} // namespace

// Values outside 0 to 1 are held at the nearer end: -0.2 shows an empty ring and 1.3 a full one,
// at all four points.
TEST(CountdownRing, ClampsItsProgress)
{
    ThemedHost host;
    const AppColors &c = host.colors();
    // The dark theme's track is a translucent white, so the pixel to expect is its mix with the
    // background.
    const QColor track = blended(QColor::fromRgba(0x1AFFFFFF), c.bg, 1.0);
    const CountdownRingOptions options{.diameter = 126, .strokeWidth = 7};

    auto *empty = host.place(new CountdownRing(-0.2, options));
    EXPECT_EQ(empty->shownProgress(), 0);
    for (const QPoint &at : {top, right, bottom, left})
        EXPECT_TRUE(near(pixelOf(*empty, at), track)) << at.x() << "," << at.y();

    auto *full = host.place(new CountdownRing(1.3, options));
    EXPECT_EQ(full->shownProgress(), 1);
    for (const QPoint &at : {top, right, bottom, left})
        EXPECT_TRUE(near(pixelOf(*full, at), c.accent)) << at.x() << "," << at.y();

    // A quarter runs clockwise from 12 o'clock.
    auto *quarter = host.place(new CountdownRing(0.25, options));
    // On the diagonal, 42 right of the centre and 42 above it: the distance is about 59.4, and the
    // middle of the stroke is at 63 - 3.5 = 59.5.
    EXPECT_TRUE(near(pixelOf(*quarter, QPoint(105, 21)), c.accent));    // half past one
    EXPECT_TRUE(near(pixelOf(*quarter, QPoint(21, 21)), track));        // half past ten
}

TEST(CountdownRing, ShowsTheFirstValueAtOnceAndSlidesToLaterOnes)
{
    ManualAnimationClock clock;
    ThemedHost host;
    auto *ring = host.place(new CountdownRing(0.8, {.diameter = 126, .strokeWidth = 7, .animate = true}));
    EXPECT_DOUBLE_EQ(ring->shownProgress(), 0.8);

    ring->setProgress(0.7);
    clock.advanceBy(0);
    // The slide starts from the value shown so far, so a step of zero changes nothing yet.
    EXPECT_DOUBLE_EQ(ring->shownProgress(), 0.8);
    clock.advanceBy(500);
    EXPECT_NEAR(ring->shownProgress(), 0.75, 1e-9);   // linear over one second
    clock.advanceBy(500);
    EXPECT_NEAR(ring->shownProgress(), 0.7, 1e-9);

    // The colour fades over 300 ms.
    const AppColors &c = host.colors();
    ring->setColour(&AppColors::warning);
    clock.advanceBy(0);
    clock.advanceBy(150);
    const QColor halfway = ring->shownColour();
    // Halfway the colour must differ from both ends, which a jump at either end of the fade would
    // not.
    EXPECT_NE(halfway, c.accent);
    EXPECT_NE(halfway, c.warning);
    clock.advanceBy(150);
    EXPECT_EQ(ring->shownColour(), c.warning);
}

// There is no clock here: without the animate option the getters must give the new value and
// colour straight after the setters.
TEST(CountdownRing, WithoutAnimationShowsEachValueAtOnce)
{
    ThemedHost host(AppTheme::light());
    auto *ring = host.place(new CountdownRing(0.5, {.diameter = 30, .strokeWidth = 3}));
    ring->setProgress(0.2);
    EXPECT_DOUBLE_EQ(ring->shownProgress(), 0.2);
    ring->setColour(&AppColors::warning);
    EXPECT_EQ(ring->shownColour(), host.colors().warning);
    EXPECT_EQ(ring->trackColour(), QColor::fromRgba(0x14000000));
}

TEST(FaceIdIcon, StrokeIsAFractionOfTheSideUnlessGiven)
{
    // The fraction is 0.075: 18 x 0.075 = 1.35 and 60 x 0.075 = 4.5. A third argument replaces it.
    EXPECT_DOUBLE_EQ(FaceIdIcon(18, &AppColors::accent).strokeWidth(), 1.35);
    EXPECT_DOUBLE_EQ(FaceIdIcon(60, &AppColors::accent).strokeWidth(), 4.5);
    EXPECT_DOUBLE_EQ(FaceIdIcon(18, &AppColors::accent, 2.0).strokeWidth(), 2.0);
}

TEST(ScannerScrim, DarkensAllButTheRoundedHole)
{
    ThemedHost host;
    const QColor bg = host.colors().bg;
    auto *scrim = host.place(new ScannerScrim(QRectF(100, 100, 200, 200)), QSize(400, 400));
    const QColor dark = blended(QColor::fromRgba(ScannerScrim::colour), bg, 1.0);
    EXPECT_TRUE(near(pixelOf(*scrim, QPoint(50, 50)), dark));
    EXPECT_TRUE(near(pixelOf(*scrim, QPoint(200, 200)), bg));
    // Inside the hole's square, which starts at 100, but so near its corner that the rounding
    // leaves it dark.
    EXPECT_TRUE(near(pixelOf(*scrim, QPoint(102, 102)), dark));   // outside the hole's rounded corner
    // The scrim covers the whole area, so mouse events have to pass through to the widgets beneath
    // it.
    EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Each spinner takes its track from the theme of the host it is placed in: translucent white on
// dark, translucent black on light.
TEST(Spinner, TrackColourFollowsTheAppearance)
{
    ThemedHost dark(AppTheme::dark());
    EXPECT_EQ(dark.place(new Spinner(28, 3))->trackColour(), QColor::fromRgba(0x24FFFFFF));
    ThemedHost light(AppTheme::light());
    EXPECT_EQ(light.place(new Spinner(28, 3))->trackColour(), QColor::fromRgba(0x1F000000));
}
