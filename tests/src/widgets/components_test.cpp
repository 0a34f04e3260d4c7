/*
 * Checks single widgets by placing them in a ThemedHost and then reading their getters, their
 * geometry and the colours of chosen pixels. Expected colours come from the host's theme, and
 * translucent ones are blended over what lies behind them first. Tests of animated widgets make a
 * ManualAnimationClock before the host and move time by hand, starting with a step of zero, so the
 * moments they name are counted from that first tick. Tests that depend on keyboard focus activate
 * the host's window first, and those that count repaints or need a settled layout run the event
 * loop themselves.
 */
#include "../theme/manual_animation_clock.h"
#include "../theme/themed_host.h"
#include "widgets/app_background.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/monogram.h"
#include "widgets/pulse_ring.h"
#include "widgets/q_card.h"
#include "widgets/scan_line.h"
#include "widgets/section_label.h"
#include "widgets/setting_row.h"
#include "widgets/shimmer_box.h"
#include "widgets/status_orb.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::test::blended;
using quillmar::test::ManualAnimationClock;
using quillmar::test::near;
using quillmar::test::pixelOf;
using quillmar::test::ThemedHost;

// Colour and width of the outline follow separate rules: an error decides the colour even when the
// field has focus, while focus alone widens the line from 1 to 1.5.
TEST(LabelledField, ErrorReplacesTheCaptionAndTurnsBothOutlinesDanger)
{
    ThemedHost host;
    const AppColors &c = host.colors();
    auto *field = host.place(new LabelledField(QStringLiteral("Server address"),
                                               {.hint = QStringLiteral("https://"), .caption = QStringLiteral("Ask your administrator")}),
                             QSize(360, 140));
    EXPECT_TRUE(field->isCaptionShown());
    EXPECT_FALSE(field->isErrorShown());
    EXPECT_EQ(field->outlinePen().color(), c.border);
    EXPECT_EQ(field->outlinePen().widthF(), 1);

    field->setError(QStringLiteral("That address doesn't look right."));
    EXPECT_FALSE(field->isCaptionShown());
    EXPECT_TRUE(field->isErrorShown());
    EXPECT_EQ(field->outlinePen().color(), c.danger);
    EXPECT_EQ(field->outlinePen().widthF(), 1);
    // The outline is painted by the editor's parent, so the pixel is read there, in the first
    // column at half height, where the left edge of the outline runs.
    QWidget *box = field->editor()->parentWidget();
    EXPECT_TRUE(near(pixelOf(*box, QPoint(0, box->height() / 2)), c.danger));

    // A widget reports focus only while its window is active. Both steps are asserted because the
    // focused outline below means nothing without them.
    ASSERT_TRUE(host.activate());
    field->editor()->setFocus();
    ASSERT_TRUE(field->editor()->hasFocus());
    EXPECT_EQ(field->outlinePen().color(), c.danger);
    EXPECT_EQ(field->outlinePen().widthF(), 1.5);

    // An empty string takes the error away. The editor still has focus, so the outline goes to
    // accent and not back to the plain border colour.
    field->setError({});
    EXPECT_EQ(field->outlinePen().color(), c.accent);
    EXPECT_TRUE(field->isCaptionShown());
}

// Obscuring wins over maxLines: with both given, the field is built on a QLineEdit and textEdit()
// is null. With maxLines alone it is built on a text edit, which the second half uses.
TEST(LabelledField, ObscuredFieldStaysOnOneLineWithBullets)
{
    ThemedHost host;
    auto *field = host.place(new LabelledField(QStringLiteral("Password"), {.maxLines = 3, .obscure = true}), QSize(360, 120));
    ASSERT_NE(field->lineEdit(), nullptr);
    EXPECT_EQ(field->textEdit(), nullptr);
    field->setText(QStringLiteral("s3cret"));
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // "s3cret" has six characters, so six bullets are shown.
    EXPECT_EQ(field->lineEdit()->displayText(), QString(6, QChar(0x2022)));
    EXPECT_TRUE(field->lineEdit()->inputMethodHints() & Qt::ImhNoPredictiveText);

    auto *notes = host.place(new LabelledField(QStringLiteral("Notes"), {.maxLines = 3}), QSize(360, 200));
    ASSERT_NE(notes->textEdit(), nullptr);
    // Measured while the field is empty, as the height of one line for the limits below.
    const int oneLine = notes->textEdit()->height();
    int changes = 0;
    QObject::connect(notes, &LabelledField::changed, [&] { ++changes; });
    // Five lines of text against a limit of three: the height has to end above two lines and at no
    // more than three, with one pixel to spare.
    notes->setText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    EXPECT_EQ(changes, 0);   // set by the program, not edited
    EXPECT_GT(notes->textEdit()->height(), 2 * oneLine);   // grows up to three lines, then scrolls
    EXPECT_LE(notes->textEdit()->height(), 3 * oneLine + 1);
}

TEST(LabelledField, ReportsChangesAndSubmitsAndMovesOnWhenAsked)
{
    ThemedHost host;
    ASSERT_TRUE(host.activate());
    auto *first = host.place(new LabelledField(QStringLiteral("E-mail"), {.inputAction = LabelledFieldOptions::InputAction::next}),
                             QSize(360, 90));
    auto *second = host.place(new LabelledField(QStringLiteral("Password"), {.obscure = true}), QSize(360, 90));
    // Moved below the first field, which is 90 high, so that the two don't overlap.
    second->move(0, 100);
    QStringList changes;
    QStringList submits;
    QObject::connect(first, &LabelledField::changed, [&](const QString &text) { changes.append(text); });
    QObject::connect(first, &LabelledField::submitted, [&](const QString &text) { submits.append(text); });

    // The signals are already connected here, so a report caused by setText would show up in the
    // list. The field is emptied again so that typing starts from nothing.
    first->setText(QStringLiteral("given"));   // only the user's edits count as changes
    first->setText({});
    first->editor()->setFocus();
    QTest::keyClicks(first->editor(), QStringLiteral("ab"));
    QTest::keyClick(first->editor(), Qt::Key_Return);
    // Each typed key reports the whole text so far, and Return adds a submit but no further
    // change.
    EXPECT_EQ(changes, QStringList({"a", "ab"}));
    EXPECT_EQ(submits, QStringList({"ab"}));
    EXPECT_TRUE(second->editor()->hasFocus());
}

TEST(Monogram, GradientWinsOverTheFill)
{
    ThemedHost host;
    const AppColors &c = host.colors();
    auto *plain = host.place(new Monogram(QStringLiteral("A"), 46, 12, {.fill = &AppColors::success}));
    // Near the top of the middle column, on the fill and above the letter.
    EXPECT_TRUE(near(pixelOf(*plain, QPoint(23, 4)), c.success));

    auto *graded = host.place(new Monogram(QStringLiteral("A"), 46, 12,
                                           {.fill = &AppColors::success, .gradient = &AppColors::accentGradient}));
    // Rows 0 and 45 are the first and last of the 46. The wider tolerance allows for the gradient
    // having moved on a little within a pixel row.
    EXPECT_TRUE(near(pixelOf(*graded, QPoint(23, 0)), c.accent, 6));       // top: accent
    EXPECT_TRUE(near(pixelOf(*graded, QPoint(23, 45)), c.accentDeep, 6));  // bottom: deep accent
    // With no font size given, it is 0.36 of the side: 16.56 for a side of 46.
    EXPECT_DOUBLE_EQ(graded->fontSize(), 0.36 * 46);
}

// Above 560 the child keeps that width and is centred: at 1000 it starts at (1000 - 560) / 2 =
// 220. At 560 or less it fills the whole width, starting at 0.
TEST(AppBackground, KeepsItsChildAt560Wide)
{
    const struct {
        int width;
        QRect child;
    } cases[] = {{1000, QRect(220, 0, 560, 300)}, {560, QRect(0, 0, 560, 300)}, {500, QRect(0, 0, 500, 300)}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.width);
        ThemedHost host(AppTheme::dark(), QSize(k.width, 300));
        auto *background = host.place(new AppBackground(new QWidget), QSize(k.width, 300));
        EXPECT_EQ(background->child()->geometry(), k.child);
    }
}

TEST(QCard, TapsOnlyWithAnActionAndDrawsItsBorder)
{
    ThemedHost host;
    const AppColors &c = host.colors();
    int taps = 0;
    auto *card = host.place(new QCard(new SettingRow(QStringLiteral("Devices")), {.radius = 16, .onTap = [&] { ++taps; }}),
                            QSize(300, 60));
    QTest::mouseClick(card->child(), Qt::LeftButton);   // the row inside leaves the click to the card
    EXPECT_EQ(taps, 1);
    // The middle of the top edge. The border colour is blended over the card's own colour, since
    // that is what lies beneath it.
    EXPECT_TRUE(near(pixelOf(*card, QPoint(150, 0)), blended(c.border, c.card, 1.0)));
    EXPECT_TRUE(near(pixelOf(*card, QPoint(150, 30)), c.card));

    // An empty function takes the action away again, so the second click must leave the count at
    // 1.
    card->setOnTap({});
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(SectionLabel, ShowsItsTextInCapitals)
{
    ThemedHost host;
    // Not placed in the host: the text, margins and letter spacing can be read from the label as
    // constructed.
    const SectionLabel label(QStringLiteral("Ways to sign in"));
    EXPECT_EQ(label.text(), "WAYS TO SIGN IN");
    EXPECT_EQ(label.contentsMargins(), QMargins(4, 0, 0, 9));
    EXPECT_EQ(label.style().letterSpacing, 1.1);
}

// With a period of 2000 ms the ring shows for the first 1400 ms, and 1400 itself already counts as
// invisible. The later moments fall in the second period: 2100 is 100 ms into it and 3500 is 1500
// ms.
TEST(PulseRing, IsInvisibleForTheLastThirtyPercentOfEachPeriod)
{
    ManualAnimationClock clock;
    ThemedHost host;
    const QColor background = host.colors().bg;
    auto *ring = host.place(new PulseRing(126, 1.5, 2000));
    // Compares exactly, without a tolerance, so a single pixel that differs from the background
    // counts as drawn.
    const auto drawsSomething = [&] {
        const QImage image = ring->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    };
    clock.advanceBy(0);
    const struct {
        qint64 at;
        bool visible;
    } moments[] = {{100, true}, {1300, true}, {1400, false}, {1700, false}, {1999, false}, {2100, true}, {3500, false}};
    qint64 now = 0;
    for (const auto &m : moments) {
        SCOPED_TRACE(m.at);
        // The moments count from the start but the clock takes steps: from 100 to 1300 it moves by
        // 1200.
        clock.advanceBy(m.at - now);
        now = m.at;
        EXPECT_EQ(drawsSomething(), m.visible);
    }
}

// Once every step repainted the whole grown square, also while the ring was invisible.
TEST(PulseRing, RepaintsOnlyWhereTheRingIsAndWasAndNothingWhileItIsInvisible)
{
    // Adds up the regions of the paint events sent to the ring. Returning false lets the events
    // through, so the ring still paints as usual.
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } recorder;
    ManualAnimationClock clock;
    ThemedHost host;
    auto *ring = host.place(new PulseRing(126, 1.5, 2000));
    ASSERT_EQ(ring->size(), QSize(243, 243));
    // The first paints must be over before recording means anything, so the test waits for the
    // window and then works off the events of the zero step.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    ring->installEventFilter(&recorder);
    clock.advanceBy(0);
    QCoreApplication::processEvents();

    // 126 x 1.06 is about 134 and 126 x 1.84 about 232; the few pixels more in 137 and 235 are the
    // margin around the ring. The step to 1450 still repaints the old square once, or the last
    // ring would stay on the screen.
    const struct {
        qint64 at;
        int side;   // of the square repainted since the step before; 0 for none
    } moments[] = {
        {100, 137},    // 1.06 times the ring, and a pixel around it
        {1300, 235},   // grown to 1.84 times, over where it was
        {1450, 235},   // gone: where it was is cleared
        {1700, 0},     // invisible: nothing
        {1999, 0},
        {2100, 137},   // the next pulse, small again
    };
    qint64 now = 0;
    for (const auto &m : moments) {
        SCOPED_TRACE(m.at);
        recorder.painted = {};
        clock.advanceBy(m.at - now);
        now = m.at;
        // A widget's update() only queues a paint event, so the queue has to run before the region
        // is read.
        QCoreApplication::processEvents();
        const QRect painted = recorder.painted.boundingRect();
        EXPECT_NEAR(painted.width(), m.side, 2);
        // An empty region has a bounding rectangle of 0 by 0, so the invisible steps pass both
        // size checks. Its centre says nothing, which is why the centre is compared only when
        // something was painted.
        EXPECT_EQ(painted.width(), painted.height());
        if (m.side > 0) {
            EXPECT_EQ(painted.center(), ring->rect().center());
        }
    }
}

TEST(ShownLoop, LoopingAnimationsRunOnlyWhileShown)
{
    ManualAnimationClock clock;
    ThemedHost host;
    auto *shimmer = new ShimmerBox(120, 16, 6);
    auto *line = new ScanLine(0.14, 0.72, 1600);
    EXPECT_FALSE(shimmer->loop().isRunning());   // not shown yet
    host.place(shimmer);
    host.place(line, QSize(200, 200));
    EXPECT_TRUE(shimmer->loop().isRunning());
    clock.advanceBy(0);
    clock.advanceBy(650);
    // The shimmer's period is 1300 ms, so 650 is halfway. The next step ends at 1950, which is 650
    // ms into the second round.
    EXPECT_NEAR(shimmer->loop().value(), 0.5, 1e-9);
    clock.advanceBy(1300);
    EXPECT_NEAR(shimmer->loop().value(), 0.5, 1e-9);   // and round again

    // The clock stands at 1950, so this step brings it to 4800, three periods of 1600. After an
    // odd number of periods the bar is at its far end, after an even number, as at 6400, back at
    // its start.
    clock.advanceBy(4800 - 1950);   // the line, also 4800 ms in: down for one period ...
    EXPECT_NEAR(line->barFraction(), 0.8, 1e-6);
    clock.advanceBy(1600);          // ... and back up for the next
    EXPECT_NEAR(line->barFraction(), 0.14, 1e-6);

    shimmer->hide();
    EXPECT_FALSE(shimmer->loop().isRunning());
    shimmer->show();
    EXPECT_TRUE(shimmer->loop().isRunning());
}

// The scale passes 0.9 by 250 ms, is above 1 at 400 ms and rests at exactly 1 from 500 ms.
TEST(StatusOrb, GrowsInOnceWhenFirstShown)
{
    ManualAnimationClock clock;
    ThemedHost host;
    auto *orb = host.place(new StatusOrb(AppIcon::check, &AppColors::success, 96, 48));
    clock.advanceBy(0);
    clock.advanceBy(250);
    EXPECT_GT(orb->scale(), 0.9);
    clock.advanceBy(150);
    EXPECT_GT(orb->scale(), 1.0);   // the overshoot
    clock.advanceBy(100);
    EXPECT_DOUBLE_EQ(orb->scale(), 1.0);

    orb->hide();
    orb->show();
    // A replay would stand at its beginning after this zero step, and the scale would not be 1.
    clock.advanceBy(0);
    EXPECT_DOUBLE_EQ(orb->scale(), 1.0);   // not replayed
    // Near the top of the 96-pixel disc, clear of the icon: the success colour at 13 percent over
    // the background.
    EXPECT_TRUE(near(pixelOf(*orb, QPoint(48, 4)), blended(host.colors().success, host.colors().bg, 0.13), 3));
}

TEST(InfoBanner, WrapsItsTextInANarrowColumnInsteadOfCuttingIt)
{
    ThemedHost host;
    auto *column = host.place(new QWidget, QSize(300, 400));
    auto *layout = new QVBoxLayout(column);
    auto *banner = new InfoBanner(QStringLiteral("A hardware key pair will be generated and bound to this device. It "
                                                 "cannot be exported."),
                                  AppIcon::shield);
    layout->addWidget(banner);
    // The stretch takes the spare height of the 400-pixel column. Without it the layout could hand
    // that height to the banner, and the comparison with heightForWidth would fail.
    layout->addStretch(1);
    column->show();
    // Run twice, so that layout requests posted while handling the first round are worked off as
    // well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // 13 + 13 padding and lines of 12 x 1.5: one line would be 44 high.
    EXPECT_GT(banner->height(), 44);
    // Two lines, for example, come to 26 + 2 x 18 = 62.
    EXPECT_EQ(banner->height(), banner->heightForWidth(banner->width()));
}
