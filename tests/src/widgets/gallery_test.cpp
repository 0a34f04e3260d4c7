// Renders every shared component in both themes and writes the pictures to the build tree, one
// file per component and one board per theme, for people to look at. The checks hold the sizes
// and a few colours that the components must have.

#include "../theme/manual_animation_clock.h"
#include "../theme/themed_host.h"
#include "widgets/app_background.h"
#include "widgets/app_sheet.h"
#include "widgets/back_link.h"
#include "widgets/countdown_ring.h"
#include "widgets/detail_row.h"
#include "widgets/dotted_border_box.h"
#include "widgets/face_id_icon.h"
#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/info_banner.h"
#include "widgets/inset_divider.h"
#include "widgets/labelled_field.h"
#include "widgets/monogram.h"
#include "widgets/pulse_ring.h"
#include "widgets/push_badge.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/q_switch.h"
#include "widgets/quillmar_logo.h"
#include "widgets/scan_frame.h"
#include "widgets/scan_line.h"
#include "widgets/scanner_scrim.h"
#include "widgets/section_label.h"
#include "widgets/setting_row.h"
#include "widgets/shimmer_box.h"
#include "widgets/spinner.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace quillmar;
using quillmar::test::blended;
using quillmar::test::ManualAnimationClock;
using quillmar::test::near;
using quillmar::test::ThemedHost;

namespace {

// One picture of the gallery. The name serves as failure trace, caption and first part of the file
// name, so it has to be unique, or a later picture would overwrite an earlier one.
struct Exhibit {
    const char *name;
    // Builds a new widget per call, because each picture is made in a host of its own.
    std::function<QWidget *()> make;
    std::optional<QSize> size{};   // none: the component's preferred size
    // Checks on the picture, given the colours of the theme it was drawn in; every picture has some.
    std::function<void(const QImage &, const AppColors &)> check = {};
};

// Stacks the children without outer margins, so the first one starts at y = 0 and the points in
// the checks can be added up from heights and spacing. The layout makes the box the parent of the
// children.
QWidget *column(std::initializer_list<QWidget *> children, int spacing = 12)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

// A button is disabled by giving it no action, so the flag chooses between an empty lambda and a
// null function. Labels are read as UTF-8 because some hold characters outside ASCII, such as the
// ellipsis in "Working…".
QButton *button(const char *label, QButtonOptions options, bool enabled = true)
{
    return new QButton(QString::fromUtf8(label), enabled ? std::function<void()>([] {}) : nullptr, options);
}

// Adds the point and both colours to the failure message, since a false result from near() would
// not tell what was found there.
void expectColour(const QImage &image, QPoint at, const QColor &colour, int tolerance = 3)
{
    EXPECT_TRUE(near(image.pixelColor(at), colour, tolerance))
        << "at " << at.x() << "," << at.y() << ": " << image.pixelColor(at).name(QColor::HexArgb).toStdString() << " instead of "
        << colour.name(QColor::HexArgb).toStdString();
}

// The list holds recipes and no widgets: nothing is built until make is called. Its order is also
// the order of the pictures on the board. The points in the checks belong to the size and content
// given beside them, so changing a text, margin or size can mean moving a point.
std::vector<Exhibit> exhibits()
{
    // Builds a page with a sheet over it. The navigator takes ownership of what is pushed, so the
    // page is filled before it is moved in, and the sheet goes second to lie on top.
    const auto sheetPage = [] {
        auto *navigator = new Navigator;
        auto page = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(page.get());
        layout->addWidget(new StyledText(QStringLiteral("Accounts"), TextRole::titleLarge));
        layout->addStretch();
        navigator->push(std::move(page));
        auto sheet = std::make_unique<QCard>(column({new StyledText(QStringLiteral("Remove this code?"), TextRole::titleMedium),
                                                     button("Remove code", {.variant = QButtonVariant::dangerSolid}),
                                                     button("Cancel", {.variant = QButtonVariant::outlined})}),
                                             QCardOptions{.padding = {20, 20, 20, 20}, .radius = 28});
        navigator->push(std::make_unique<SheetRoute>(std::move(sheet)));
        return navigator;
    };
    return {
        {"buttons",
         [] {
             // A button is 50 high and the spacing is 12, so a new one starts at every 62 pixels.
             // The checks count on this: 62 + 25 is the middle of the second button and 3 x 62 +
             // 25 = 211 the middle of the fourth.
             return column({button("Sign in to your organization", {.icon = AppIcon::signIn}),
                            button("Cancel", {.variant = QButtonVariant::secondary}),
                            button("Remove organization", {.variant = QButtonVariant::danger}),
                            button("Remove code", {.variant = QButtonVariant::dangerSolid}),
                            button("Not now", {.variant = QButtonVariant::ghost}),
                            button("Cancel", {.variant = QButtonVariant::outlined}),
                            button("Working…", {}, false),
                            button("Activation code or invite link", {.variant = QButtonVariant::ghost, .expand = false, .compact = true})});
         },
         QSize(360, 470),
         [](const QImage &image, const AppColors &c) {
             // Row 1 is already slightly into the gradient, hence the wide tolerance of 12.
             expectColour(image, QPoint(180, 1), c.accent, 12);   // the primary gradient starts at accent
             // Four pixels in from the left, clear of the label. The secondary fill is a theme
             // colour in dark but a fixed colour in light.
             expectColour(image, QPoint(4, 62 + 25), c.isDark() ? c.raised : QColor::fromRgba(0xFFEDEFF5));
             expectColour(image, QPoint(4, 3 * 62 + 25), c.danger);
         }},
        {"links", [] { return column({new BackLink(QStringLiteral("Accounts")), new TextLink(QStringLiteral("Forgot PIN?"), [] {})}); },
         std::nullopt,
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(61, 52), c.accent); }},
        {"switches",
         [] {
             auto *row = new QWidget;
             auto *layout = new QHBoxLayout(row);
             layout->setSpacing(12);
             // The switch that is on comes first because the check looks for the success colour
             // near the left end of the row. A switch is 28 high in a row of 50, so it starts at
             // (50 - 28) / 2 = 11 and its middle is at 11 + 14 = 25.
             layout->addWidget(new QSwitch(true, [](bool) {}));
             layout->addWidget(new QSwitch(false, [](bool) {}));
             return row;
         },
         QSize(130, 50),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(9 + 8, 11 + 14), c.success); }},
        {"setting-rows",
         [] {
             auto *chip = new IconChip(new IconView(AppIcon::notifications, 18, &AppColors::accent), 34, 10);
             // The column has no spacing, so the divider touches both rows. The first row's 15
             // pixels of padding leave the checked point at (200, 6) on the bare card, above the
             // text.
             return new QCard(column({new SettingRow(QStringLiteral("Push notification"),
                                                     {.subtitle = QStringLiteral("Tap Approve on a push notification"),
                                                      .leading = chip,
                                                      .trailing = new QSwitch(true, [](bool) {}),
                                                      .padding = {20, 15, 20, 15}}),
                                      new InsetDivider(20),
                                      new SettingRow(QStringLiteral("Devices"),
                                                     {.subtitle = QStringLiteral("Phones on your account, and signing one out"),
                                                      .trailing = new IconView(AppIcon::chevronRight, 20, &AppColors::text4),
                                                      .onTap = [] {}})},
                                     0),
                              {.radius = 18});
         },
         QSize(400, 150),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(200, 6), c.card); }},
        {"section-label-and-details",
         [] {
             // The row with the badge stands last and its badge at the right end, which is where
             // the check looks for the success colour.
             return column({new SectionLabel(QStringLiteral("About")),
                            new DetailRow(QStringLiteral("Version"), {.value = QStringLiteral("3.4.4 (2046)"), .divider = true}),
                            new DetailRow(QStringLiteral("Server clock"), {.value = QStringLiteral("in sync")}),
                            new DetailRow(QStringLiteral("Push"), {.trailing = new PushBadge})},
                           0);
         },
         QSize(360, 150),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(342, 130), c.success); }},
        {"info-banner",
         [] {
             return new InfoBanner(QStringLiteral("You can add as many organizations as you need — each stays isolated with its own keys."),
                                   AppIcon::info);
         },
         QSize(360, 80),
         [](const QImage &image, const AppColors &c) {
             // The text is followed by 13 pixels of padding, so in a picture 80 high row 72 shows
             // the bare fill: accent at 7 percent over the background.
             expectColour(image, QPoint(180, 72), blended(ColorRef(&AppColors::accent).withOpacity(0.07).resolve(c), c.bg, 1.0));
         }},
        {"marks",
         [] {
             auto *row = new QWidget;
             auto *layout = new QHBoxLayout(row);
             layout->setSpacing(16);
             layout->addWidget(new Monogram(QStringLiteral("A"), 46, 12, {.gradient = &AppColors::accentGradientDiagonal, .fontSize = 16}));
             // The fill can be a plain colour as well as a theme member. This one is the same in
             // both themes, and so is the value its check expects.
             layout->addWidget(new Monogram(QStringLiteral("J"), 42, 11, {.fill = QColor(0xE0, 0x7A, 0x2F)}));
             layout->addWidget(new IconChip(new IconView(AppIcon::bolt, 18, &AppColors::accent), 34, 10));
             layout->addWidget(new QuillmarLogo(66));
             layout->addWidget(new FaceIdIcon(60, &AppColors::accent));
             layout->addWidget(new FaceIdIcon(18, &AppColors::accent));
             return row;
         },
         QSize(380, 90),
         [](const QImage &image, const AppColors &c) {
             // Row 45 is the middle of the 90-pixel picture, and column 76 lies near this
             // monogram's left side, clear of its letter.
             expectColour(image, QPoint(76, 45), QColor(0xE0, 0x7A, 0x2F));   // the second monogram's own fill
             // A stroke of the mark has to pass through this point. The widths of the items before
             // it decide where it lands, so a change to one of them moves it.
             expectColour(image, QPoint(301, 45), c.accent);                  // the large Face ID mark
         }},
        {"status-orbs",
         [] {
             auto *row = new QWidget;
             auto *layout = new QHBoxLayout(row);
             // At 600 ms the orbs are past their growth, so they are pictured at full size. The
             // check reads the undiluted warning colour, which is found on the third orb's icon
             // and not on its pale disc.
             layout->addWidget(new StatusOrb(AppIcon::check, &AppColors::success, 96, 48));
             layout->addWidget(new StatusOrb(AppIcon::linkOff, &AppColors::danger, 88, 42));
             layout->addWidget(new StatusOrb(AppIcon::clock, &AppColors::warning, 56, 28));
             return row;
         },
         QSize(300, 120),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(253, 60), c.warning); }},
        {"fields",
         [] {
             // Caption and error are both given to show which one appears: an error takes the
             // caption's place.
             auto *withError = new LabelledField(QStringLiteral("Activation code"),
                                                 {.hint = QStringLiteral("XXXX-XXXX"),
                                                  .caption = QStringLiteral("The 8-character code under the QR in your invite email"),
                                                  .error = QStringLiteral("That code isn't valid."),
                                                  .monospace = true});
             // Setting the text leaves the error standing, as the check for the danger border
             // further down requires.
             withError->setText(QStringLiteral("QX7P-2M"));
             auto *password = new LabelledField(QStringLiteral("Password"), {.obscure = true});
             password->setText(QStringLiteral("hunter22"));
             return column({new LabelledField(QStringLiteral("Server address"),
                                              {.hint = QStringLiteral("https://auth.example.com"),
                                               .caption = QStringLiteral("Ask your administrator if you are unsure.")}),
                            withError, password},
                           18);
         },
         QSize(380, 340),
         [](const QImage &image, const AppColors &c) {
             // Columns 379 and 0 are the last and first of the 380, so both points lie on the
             // outlines themselves.
             expectColour(image, QPoint(379, 57), c.accent);   // the focused field's border
             expectColour(image, QPoint(0, 182), c.danger);    // the border of the field in error
         }},
        {"loading",
         [] {
             auto *row = new QWidget;
             auto *layout = new QHBoxLayout(row);
             layout->addWidget(new Spinner(28, 3));
             layout->addWidget(new Spinner(16, 2));
             // The first box is given no width of its own and the second one is 100 wide, so both
             // forms are in the picture.
             layout->addWidget(column({new ShimmerBox(std::nullopt, 66, 16), new ShimmerBox(100, 16, 6)}));
             return row;
         },
         QSize(360, 110),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(35, 52), c.accent); }},
        {"countdown",
         [] {
             auto *stack = new QWidget;
             auto *pulse = new PulseRing(126, 1.5, 2000);
             pulse->setParent(stack);
             auto *seconds = new StyledText(QStringLiteral("23"), TextStyle{.family = AppFonts::mono, .size = 34, .weight = 600});
             auto *ring = new CountdownRing(0.62, {.diameter = 126, .strokeWidth = 7, .centre = seconds, .animate = true});
             ring->setParent(stack);
             // Centres the ring in the larger pulse: (243 - 126) / 2 gives 58 in whole pixels. The
             // middle of the stroke at 12 o'clock is then at x = 58 + 63 = 121 and y = 58 + 3 =
             // 61, the point checked below. The ring gets its parent after the pulse and is
             // therefore drawn above it.
             ring->move((pulse->width() - ring->width()) / 2, (pulse->height() - ring->height()) / 2);
             auto *small = new CountdownRing(0.2, {.diameter = 30, .strokeWidth = 3, .colour = &AppColors::warning,
                                                   .centre = new StyledText(QStringLiteral("5"), TextStyle{.size = 11, .weight = 600})});
             small->setParent(stack);
             small->move(pulse->width() + 10, 10);
             // There is no layout to work out a size, so it is fixed here. The small ring starts
             // at 243 + 10 and is 30 wide, which leaves 10 pixels at the right of the 293.
             stack->setFixedSize(pulse->width() + 50, pulse->height());
             return stack;
         },
         std::nullopt,
         [](const QImage &image, const AppColors &c) {
             EXPECT_EQ(image.size(), QSize(243 + 50, 243));
             expectColour(image, QPoint(121, 58 + 3), c.accent);   // the arc at 12 o'clock
         }},
        {"scanner",
         [] {
             auto *area = new QWidget;
             // A plain coloured area in place of a camera picture. Child widgets don't fill their
             // background unless told to, so without autoFillBackground the palette colour would
             // not appear.
             auto *camera = new QWidget(area);
             camera->setAutoFillBackground(true);
             QPalette palette;
             palette.setColor(QPalette::Window, QColor(0x3A, 0x5A, 0x4A));
             camera->setPalette(palette);
             camera->setGeometry(0, 0, 340, 340);
             // The hole runs from 50 to 290, and the frame of side 240 is moved to (50, 50) to fit
             // it exactly. Created in the order camera, scrim, frame, the three lie on top of one
             // another in that order.
             const QRectF hole(50, 50, 240, 240);
             (new ScannerScrim(hole, area))->setGeometry(0, 0, 340, 340);
             (new ScanFrame(240, area))->move(50, 50);
             area->setFixedSize(340, 340);
             return area;
         },
         std::nullopt,
         [](const QImage &image, const AppColors &) {
             EXPECT_EQ(image.size(), QSize(340, 340));
             // Outside the hole the scrim's translucent black lies over the camera colour; the
             // next point, 10 pixels below the hole's upper edge, must show that colour unchanged.
             expectColour(image, QPoint(10, 10), blended(QColor::fromRgba(0x8C000000), QColor(0x3A, 0x5A, 0x4A), 1.0));
             expectColour(image, QPoint(170, 60), QColor(0x3A, 0x5A, 0x4A));
         }},
        {"dotted-box",
         [] {
             auto *inner = column({new IconView(AppIcon::key, 24, &AppColors::text4)});
             // Replaces the zero margins that column() sets, so there is space between the icon
             // and the dotted border.
             inner->layout()->setContentsMargins(30, 30, 30, 30);
             return new DottedBorderBox(inner, 24);
         },
         QSize(200, 90),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(37, 46), c.text4); }},
        {"app-background",
         [] {
             // At 760 wide the child keeps its 560 and leaves 100 free on both sides. The checked
             // point in the bottom right corner is therefore outside it, on the background.
             return new AppBackground(column({new StyledText(QStringLiteral("Approvals for your\nentire stack."), TextRole::displaySmall),
                                              new StyledText(QStringLiteral("One tap to authenticate into Active Directory, databases, VPN "
                                                                            "and cloud consoles."),
                                                             TextRole::bodyLarge),
                                              button("Sign in to your organization", {})}));
         },
         QSize(760, 300),
         [](const QImage &image, const AppColors &c) { expectColour(image, QPoint(759, 299), c.bg); }},
        {"sheet", sheetPage, QSize(600, 420),
         [](const QImage &image, const AppColors &c) {
             // Beside the sheet, near the bottom of the left edge, where the page is seen through
             // the translucent layer beneath the sheet.
             expectColour(image, QPoint(5, 400), blended(QColor::fromRgba(0x99060A0A), c.bg, 1.0));
         }},
    };
}

// Used in the failure trace and as the last part of the file names, which keeps the two themes'
// pictures apart.
const char *nameOf(const AppColors &c)
{
    return c.isDark() ? "dark" : "light";
}

} // namespace

// For each theme, builds the exhibits one by one, checks and saves their pictures, and then puts
// them together on a board. The checks use EXPECT, so a wrong colour still leaves its picture on
// disk to look at; a null picture or a missing check ends the test.
TEST(Gallery, RendersEveryComponentInBothThemes)
{
    ManualAnimationClock clock;
    const QDir folder(QStringLiteral(QUILLMAR_GALLERY_DIR));
    // Creates the folder with its parents and also succeeds when it exists. Nothing could be saved
    // without it, so the test stops here on failure.
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));

    for (const AppTheme &theme : {AppTheme::dark(), AppTheme::light()}) {
        const AppColors &c = theme.colors();
        SCOPED_TRACE(nameOf(c));
        QList<std::pair<QString, QImage>> pictures;
        for (const Exhibit &exhibit : exhibits()) {
            SCOPED_TRACE(exhibit.name);
            // A new host per exhibit, so no widget appears in another's picture. Its 1000 by 800
            // has to hold the largest exhibit together with the offset of 20.
            ThemedHost host(theme, QSize(1000, 800));
            QWidget *widget = exhibit.make();
            host.place(widget, exhibit.size);
            widget->move(20, 20);   // clear of where the pointer rests, so nothing shows hovered
            // Animations stand at a chosen moment: grown in, a third into a pulse.
            clock.advanceBy(0);
            // The clock is shared by all exhibits and runs on, so a widget made later starts at a
            // later time. The zero step before this one gives it its own starting point, and the
            // picture then shows it 600 ms on.
            clock.advanceBy(600);
            const QImage image = widget->grab().toImage();
            ASSERT_FALSE(image.isNull());
            // Calling an empty std::function throws, so an exhibit without a check is caught here
            // with a clear message.
            ASSERT_TRUE(exhibit.check) << "a picture with nothing checked";
            exhibit.check(image, c);
            const QString file = folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(exhibit.name), QLatin1String(nameOf(c))));
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            // The image is independent of the widget, so it stays valid for the board after this
            // round's host has gone.
            pictures.append({QString::fromLatin1(exhibit.name), image});
        }

        // One board with everything, for a quick look.
        constexpr int margin = 24;
        int width = 0;
        // The height begins with one margin and grows per picture by an 18-pixel caption strip,
        // the picture and another margin. A single picture 50 high gives 24 + 18 + 50 + 24 = 116.
        // The image needs its size before painting starts, so the sums are done in a pass of their
        // own and must match those of the drawing loop.
        int height = margin;
        for (const auto &[name, image] : pictures) {
            width = qMax(width, image.width() + 2 * margin);
            height += 18 + image.height() + margin;
        }
        QImage board(width, height, QImage::Format_ARGB32_Premultiplied);
        board.fill(c.bg);
        QPainter painter(&board);
        painter.setPen(c.text3);
        painter.setFont(AppFonts::font(AppFonts::mono, 11));
        int y = margin;
        for (const auto &[name, image] : pictures) {
            // drawText takes the baseline, here 12 pixels into the strip of 18, so that letters
            // reaching below it stay clear of the picture.
            painter.drawText(margin, y + 12, name);
            painter.drawImage(margin, y + 18, image);
            y += 18 + image.height() + margin;
        }
        // Ends painting before the board is saved, so that everything drawn is in the image.
        painter.end();
        EXPECT_TRUE(board.save(folder.filePath(QStringLiteral("board-%1.png").arg(QLatin1String(nameOf(c))))));
    }
}

// Places the widgets without a size, so the host gives them their preferred one, and compares that
// with fixed values.
TEST(Gallery, ComponentsHaveTheirFixedSizes)
{
    ThemedHost host;
    // A width of 0 in the table means that the width is left unchecked, as for buttons and the
    // divider; the height is compared in all cases.
    const struct {
        const char *name;
        QWidget *widget;
        QSize size;
    } cases[] = {
        {"switch", new QSwitch(false, {}), {46, 28}},
        {"monogram", new Monogram(QStringLiteral("A"), 46, 12), {46, 46}},
        {"icon chip", new IconChip(new IconView(AppIcon::server, 18), 34, 10), {34, 34}},
        {"status orb", new StatusOrb(AppIcon::check, &AppColors::success, 90, 46), {90, 90}},
        {"logo", new QuillmarLogo(48), {48, 48}},
        {"face", new FaceIdIcon(18, &AppColors::accent), {18, 18}},
        {"countdown", new CountdownRing(0.5, {.diameter = 126, .strokeWidth = 7}), {126, 126}},
        {"spinner", new Spinner(14, 2), {14, 14}},
        {"pulse", new PulseRing(126, 1.5, 2000), {243, 243}},
        {"scan frame", new ScanFrame(240), {240, 240}},
        {"button", new QButton(QStringLiteral("Continue"), [] {}), {0, 50}},
        {"compact button", new QButton(QStringLiteral("Sign out"), [] {}, {.compact = true}), {0, 43}},
        {"divider", new InsetDivider(20), {0, 1}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        host.place(k.widget);
        // Skips the rows with width 0, which would otherwise demand a widget without any width.
        if (k.size.width() > 0) {
            EXPECT_EQ(k.widget->size().width(), k.size.width());
        }
        EXPECT_EQ(k.widget->size().height(), k.size.height());
    }
}
