/*
 * Drives the codes list through a harness that supplies the clock, timers, storage and clipboard,
 * so a test decides what time it is and whether writes succeed. Four stored entries are loaded,
 * and their order gives the card indexes 0 to 3 used below. A test sets the clock, shows the
 * screen, clicks through the sheets on the navigator, then compares cards, snack bar and stored
 * state. Sheets are searched on the top route, so a lookup has to follow the click that opens its
 * sheet.
 */
#include "screens/codes/codes_screen.h"

#include "code_screens_test_support.h"
#include "src/screens/screen_harness.h"

#include "screens/codes/code_card.h"
#include "screens/codes/unreadable_code_card.h"
#include "widgets/countdown_ring.h"
#include "widgets/icon_button.h"
#include "widgets/labelled_field.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/snack_bar.h"
#include "widgets/styled_text.h"

#include <QLineEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::click;
using test::onTop;

// Both colours are 0xAARRGGBB with full alpha, to match fromRgba, which keeps the alpha byte.
const QRgb darkWarning = 0xFFFDB022;
const QRgb darkAccent = 0xFF3E6BFF;

// The strings go in unescaped, so a quote or backslash in a name would break the JSON.
QString entryJson(const char *id, const char *issuer, const char *account, const QString &secret, int digits = 6,
                  int period = 30)
{
    // The four-string arg() fills %1 to %4 in one pass. Each later arg() takes the lowest marker
    // left, so digits must come before period.
    return QStringLiteral(R"({"id":"%1","issuer":"%2","accountName":"%3","secret":"%4","algorithm":"SHA1","digits":%5,"period":%6})")
        .arg(QLatin1String(id), QLatin1String(issuer), QLatin1String(account), secret)
        .arg(digits)
        .arg(period);
}

// Four stored entries: a named one, one with only an account name (7 digits), one without
// names (60 s), and one whose stored key no longer decodes.
QHash<QString, QString> storedEntries()
{
    // The characters 0, 1, 8 and 9 lie outside the Base32 alphabet (A–Z, 2–7), which is what makes
    // the last key undecodable.
    const QStringList entries{
        entryJson("gh", "GitHub", "alice@example.com", test::rfcKey),
        entryJson("mail", "", "bob@example.com", test::rfcKey, 7),
        entryJson("blank", "", "", QStringLiteral("JBSWY3DPEHPK3PXP"), 6, 60),
        entryJson("bad", "Broken", "", QStringLiteral("0189")),
    };
    return {{QStringLiteral("totp_accounts_v1"), QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']')}};
}

class CodesScreenTest : public ::testing::Test {
protected:
    // The screen at `seconds` after 1970-01-01T00:00:00Z, the RFC 6238 vectors' epoch.
    CodesScreen *showAt(qint64 seconds)
    {
        // The clock is set before the screen is built, so that its first codes already belong to
        // this moment.
        harness.clock.set(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
        return harness.show(std::make_unique<CodesScreen>(*harness.context));
    }

    // Reads the cards in layout order, which is the order on screen. Layout items without a
    // widget, such as spacers, are skipped so that the indexes count cards alone.
    QList<QWidget *> cards(CodesScreen *screen) const
    {
        QList<QWidget *> shown;
        QLayout *layout = screen->findChild<QScrollArea *>(QStringLiteral("codesList"))->widget()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget *card = layout->itemAt(i)->widget())
                shown.append(card);
        }
        return shown;
    }

    // Null both for an index past the end, where value() gives a null pointer, and for an
    // unreadable entry, whose widget is no CodeCard.
    CodeCard *card(CodesScreen *screen, int index) const { return qobject_cast<CodeCard *>(cards(screen).value(index)); }

    static QString title(QWidget *card) { return card->findChild<StyledText *>(QStringLiteral("title"))->text(); }

    // Null if no button has the tooltip, which lets a test assert that an action is missing.
    static IconButton *button(QWidget *card, const QString &tooltip)
    {
        for (IconButton *button : card->findChildren<IconButton *>()) {
            if (button->toolTip() == tooltip)
                return button;
        }
        return nullptr;
    }

    // Empty when no snack bar is up, so comparing with "" checks that nothing was announced.
    QString toast() const
    {
        SnackBar *shown = SnackBar::current(&harness.window);
        return shown ? shown->text() : QString();
    }

    // Reads the state rather than the widgets, so it shows what was kept whatever the list
    // displays. An entry without issuer appears as its account name in brackets, and one with no
    // names as "()".
    QStringList storedIssuers() const
    {
        QStringList issuers;
        for (const TotpAccount &entry : harness.state->totpAccounts())
            issuers.append(entry.issuer.isEmpty() ? QStringLiteral("(%1)").arg(entry.accountName) : entry.issuer);
        return issuers;
    }

    test::ScreenHarness harness{true, storedEntries()};
};

TEST_F(CodesScreenTest, ShowsEachEntryByItsNamesWithItsFormattedCode)
{
    CodesScreen *screen = showAt(59);   // RFC 6238: 94287082 at 59 s
    const QList<QWidget *> shown = cards(screen);
    // Stops here on a wrong count, because the lines below index up to 3.
    ASSERT_EQ(shown.size(), 4);

    EXPECT_EQ(title(shown[0]), "GitHub");
    EXPECT_EQ(shown[0]->findChild<StyledText *>(QStringLiteral("accountName"))->text(), "alice@example.com");
    // A shorter code is the tail of the longer one: the last six digits of 94287082 are 287082.
    EXPECT_EQ(card(screen, 0)->shownCode(), "287 082");

    // No issuer: the account name is the title and there is no second line.
    EXPECT_EQ(title(shown[1]), "bob@example.com");
    EXPECT_TRUE(shown[1]->findChild<StyledText *>(QStringLiteral("accountName"))->isHidden());
    // Seven digits keep 4287082 and are grouped as three and four.
    EXPECT_EQ(card(screen, 1)->shownCode(), "428 7082");

    EXPECT_EQ(title(shown[2]), "");

    ASSERT_TRUE(qobject_cast<UnreadableCodeCard *>(shown[3]));
    EXPECT_EQ(title(shown[3]), "Broken");
    EXPECT_EQ(shown[3]->findChild<StyledText *>(QStringLiteral("problem"))->text(), "Stored secret is unreadable");
    // The card itself has no copy button, although its "More" sheet still lists the action.
    EXPECT_EQ(button(shown[3], QStringLiteral("Copy code")), nullptr);
}

TEST_F(CodesScreenTest, TurnsToWarningAtFiveSecondsAndShowsTheNewPeriodWholeInOneTick)
{
    // 54 s is 24 s into the 30 s period, so 6 s are left, one more than the warning needs.
    CodesScreen *screen = showAt(54);
    CodeCard *first = card(screen, 0);
    EXPECT_FALSE(first->isWarning());
    EXPECT_EQ(first->ring()->shownColour(), QColor::fromRgba(darkAccent));

    harness.timers.advance(1000);   // 55 s: 5 left
    EXPECT_TRUE(first->isWarning());
    EXPECT_EQ(first->ring()->shownColour(), QColor::fromRgba(darkWarning));
    EXPECT_EQ(first->shownCodeColour(), QColor::fromRgba(darkWarning));
    // Progress is the share of the period still left, not the share elapsed.
    EXPECT_DOUBLE_EQ(first->ring()->shownProgress(), 5.0 / 30);

    // Half a second before the boundary the old code must still stand, as 59.5 / 30 rounds down to
    // counter 1.
    harness.timers.advance(4500);   // 59.5 s
    EXPECT_EQ(first->shownCode(), "287 082");
    harness.timers.advance(500);    // 60 s: counter 2, RFC 4226 value 359152
    EXPECT_EQ(first->shownCode(), "359 152");
    // The ring is full in the same tick that changes the code, with no refill animation in
    // between.
    EXPECT_DOUBLE_EQ(first->ring()->shownProgress(), 1.0);
    EXPECT_FALSE(first->isWarning());
    // Ticks update the cards in place.
    EXPECT_EQ(card(screen, 0), first);
}

TEST_F(CodesScreenTest, CopiesTheCodeOfTheMomentOfTheCopy)
{
    CodesScreen *screen = showAt(59);
    harness.timers.advance(400);
    EXPECT_EQ(card(screen, 0)->shownCode(), "287 082");
    // Setting the clock directly moves time without running the timers. The card was last seen
    // with the code of counter 1, while 60.2 s belongs to counter 2, so copying the displayed text
    // would give the wrong result.
    harness.clock.set(QDateTime::fromMSecsSinceEpoch(60'200, Qt::UTC));   // before the next tick

    click(button(card(screen, 0), QStringLiteral("Copy code")));

    EXPECT_EQ(harness.clipboard.content, "359152");
    EXPECT_EQ(toast(), "Code copied to clipboard");
}

TEST_F(CodesScreenTest, TheUnreadableEntryCopiesNothingButCanBeRemoved)
{
    CodesScreen *screen = showAt(59);
    QWidget *unreadable = cards(screen).at(3);

    click(button(unreadable, QStringLiteral("More")));
    // The action can be chosen here, but it must leave the clipboard alone and announce nothing.
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Copy code")));
    EXPECT_EQ(harness.clipboard.content, "");
    EXPECT_EQ(toast(), "");

    click(button(unreadable, QStringLiteral("More")));
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Remove")));
    harness.shoot(QStringLiteral("codes-remove-sheet"));
    // The first "Remove" opens a confirming sheet; the entry goes when this button is clicked.
    click(onTop<QButton>(*harness.navigator, QStringLiteral("Remove code")));
    EXPECT_EQ(storedIssuers(), (QStringList{"GitHub", "(bob@example.com)", "()"}));
    EXPECT_EQ(toast(), "Broken removed");
    // The cards are read again, since the pointer taken before the removal may no longer be valid.
    EXPECT_EQ(cards(screen).size(), 3);
}

TEST_F(CodesScreenTest, TheActionsSheetOfAnEntryWithoutIssuerShowsTheAccountNameTwice)
{
    CodesScreen *screen = showAt(59);
    click(button(card(screen, 1), QStringLiteral("More")));
    QWidget *sheet = harness.navigator->currentRoute()->page();
    EXPECT_EQ(sheet->findChild<StyledText *>(QStringLiteral("sheetTitle"))->text(), "bob@example.com");
    // The subtitle repeats the title here, unlike the card, which hides its second line for such
    // an entry.
    EXPECT_EQ(sheet->findChild<StyledText *>(QStringLiteral("sheetSubtitle"))->text(), "bob@example.com");
}

TEST_F(CodesScreenTest, RenamesWithoutAToastAndDismissedSheetsChangeNothing)
{
    CodesScreen *screen = showAt(59);
    const int routes = harness.navigator->routes().size();
    // Clicks near the page's corner, outside the sheet's content, then runs pending events so the
    // route can close before the next step.
    const auto dismiss = [&] {
        QTest::mouseClick(harness.navigator->currentRoute()->page(), Qt::LeftButton, {}, QPoint(3, 3));
        QCoreApplication::processEvents();
    };

    click(button(card(screen, 0), QStringLiteral("More")));
    dismiss();
    click(button(card(screen, 0), QStringLiteral("More")));
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Rename")));
    dismiss();
    click(button(card(screen, 0), QStringLiteral("More")));
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Remove")));
    dismiss();
    // Back to the starting count, so none of the three dismissals left a sheet behind.
    EXPECT_EQ(harness.navigator->routes().size(), routes);
    EXPECT_EQ(storedIssuers(), (QStringList{"GitHub", "(bob@example.com)", "()", "Broken"}));

    click(button(card(screen, 0), QStringLiteral("More")));
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Rename")));
    QList<LabelledField *> fields = harness.navigator->currentRoute()->page()->findChildren<LabelledField *>();
    ASSERT_EQ(fields.size(), 2);
    harness.shoot(QStringLiteral("codes-rename-sheet"));
    EXPECT_EQ(fields[0]->text(), "GitHub");
    EXPECT_EQ(fields[1]->text(), "alice@example.com");
    // The outer spaces are to be trimmed and the inner one kept. setText replaces the old name,
    // where typing would add to it.
    fields[0]->lineEdit()->setText(QStringLiteral("  GitHub Enterprise "));
    click(onTop<QButton>(*harness.navigator, QStringLiteral("Save")));

    EXPECT_EQ(harness.state->totpAccounts().at(0).issuer, "GitHub Enterprise");
    EXPECT_EQ(title(cards(screen).at(0)), "GitHub Enterprise");
    // A rename succeeds silently, whereas a removal announces itself.
    EXPECT_EQ(toast(), "");
}

TEST_F(CodesScreenTest, AChangeThatCannotBeStoredSaysSoAndKeepsTheList)
{
    CodesScreen *screen = showAt(59);
    // Writes start failing after the entries are loaded, so the screen opens with its full list.
    harness.storage.failWrites = true;

    click(button(card(screen, 0), QStringLiteral("More")));
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Remove")));
    click(onTop<QButton>(*harness.navigator, QStringLiteral("Remove code")));
    EXPECT_EQ(toast(), "The change could not be saved.");
    EXPECT_EQ(SnackBar::current(&harness.window)->options().colour, ColorRef(&AppColors::danger));
    // Without this, the message left from the failed removal could satisfy the same check after
    // the rename.
    SnackBar::hide(&harness.window);

    click(button(card(screen, 0), QStringLiteral("More")));
    click(onTop<QCard>(*harness.navigator, QStringLiteral("Rename")));
    harness.navigator->currentRoute()->page()->findChildren<LabelledField *>().at(0)->lineEdit()->setText(QStringLiteral("Lab"));
    click(onTop<QButton>(*harness.navigator, QStringLiteral("Save")));
    EXPECT_EQ(toast(), "The change could not be saved.");

    // Neither failed change may linger in memory: the removed entry is still there and the new
    // name "Lab" is not.
    EXPECT_EQ(storedIssuers(), (QStringList{"GitHub", "(bob@example.com)", "()", "Broken"}));
    EXPECT_EQ(title(cards(screen).at(0)), "GitHub");
}

TEST_F(CodesScreenTest, ALongPressOpensTheActions)
{
    CodesScreen *screen = showAt(59);
    CodeCard *first = card(screen, 0);
    const auto routes = harness.navigator->routes().size();
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(8, 8));
    harness.timers.advance(499);
    EXPECT_EQ(harness.navigator->routes().size(), routes);
    // Completes 500 ms of holding, the point at which the sheet opens while the button is still
    // down.
    harness.timers.advance(1);
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(8, 8));
    // Checked after the release, so a release that opened a second sheet would be noticed.
    EXPECT_EQ(harness.navigator->routes().size(), routes + 1);
    EXPECT_EQ(harness.navigator->currentRoute()->page()->findChild<StyledText *>(QStringLiteral("sheetTitle"))->text(),
              "GitHub");
}

TEST_F(CodesScreenTest, Gallery)
{
    // 86 leaves 26 for both periods, so one picture holds cards in the warning state and one in
    // the ordinary state.
    harness.clock.set(QDateTime::fromSecsSinceEpoch(86, Qt::UTC));   // 4 s left of 30, 34 of 60
    harness.show(std::make_unique<CodesScreen>(*harness.context));
    harness.shoot(QStringLiteral("codes"));
}

// Stands outside the fixture, because the fixture's stored entries would keep the empty view from
// appearing.
TEST(CodesScreenEmpty, ShowsTheEmptyViewThatLeadsToTheAddSheet)
{
    test::ScreenHarness harness;
    harness.show(std::make_unique<CodesScreen>(*harness.context));
    click(onTop<QButton>(*harness.navigator, QStringLiteral("Add a code")));
    QWidget *sheet = harness.navigator->currentRoute()->page();
    EXPECT_EQ(sheet->findChild<StyledText *>(QStringLiteral("sheetTitle"))->text(), "Add a code");
    harness.shoot(QStringLiteral("codes-add-sheet"));
}

} // namespace
} // namespace quillmar
