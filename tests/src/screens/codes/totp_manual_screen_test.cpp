/*
 * Tests the form for entering a setup key by hand: typing, pasting links, validating, choosing
 * advanced options and saving. The fixture pushes the form over a plain page and keeps the pending
 * result, so a test can tell a form that closed with a message from one that stayed open with an
 * error. Text reaches the fields as key presses or through the clipboard, and outcomes are read
 * from the fields and the stored accounts. The last part measures the layout in grabbed pictures
 * of the window.
 */
#include "screens/codes/totp_manual_screen.h"

#include "code_screens_test_support.h"
#include "src/screens/screen_harness.h"

#include "screens/codes/advanced_code_options.h"
#include "screens/codes/segmented_choice.h"
#include "widgets/labelled_field.h"
#include "widgets/q_button.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::click;

const QString alphabetError = QStringLiteral("Setup keys use letters A–Z and digits 2–7 only.");
const QString lengthError = QStringLiteral("That key looks incomplete — check you copied all of it.");

class TotpManualScreenTest : public ::testing::Test {
protected:
    TotpManualScreenTest()
    {
        harness.show(std::make_unique<QWidget>());   // the screen it returns to
        open();
    }

    // A fresh screen on top.
    void open()
    {
        // The raw pointer is taken before the move, which leaves page empty. The navigator then
        // owns the form, and screen merely refers to it.
        auto page = std::make_unique<TotpManualScreen>(*harness.context);
        screen = page.get();
        // Holds the task that yields the form's result. Opening again replaces it, so it belongs
        // to the latest form.
        answer = std::make_unique<QCoro::Task<std::optional<QString>>>(harness.navigator->push<QString>(std::move(page)));
        QCoreApplication::processEvents();
    }

    // Sends single key presses, so the field's handlers run after each character and a second call
    // continues the text already there.
    static void type(LabelledField *field, const QString &text) { QTest::keyClicks(field->lineEdit(), text); }

    // Compares addresses without following screen, so it may be asked after the form has been
    // destroyed.
    bool closed() const { return harness.navigator->currentRoute()->page() != screen; }
    // Moves the task out, so ask once for each opened form.
    std::optional<QString> answered() { return test::runTask(std::move(*answer)); }

    QList<QString> secrets() const
    {
        QList<QString> stored;
        for (const TotpAccount &entry : harness.state->totpAccounts())
            stored.append(entry.secret);
        return stored;
    }

    test::ScreenHarness harness;
    TotpManualScreen *screen = nullptr;
    std::unique_ptr<QCoro::Task<std::optional<QString>>> answer;
};

TEST_F(TotpManualScreenTest, ALowerCaseKeyWithSeparatorsAddsTheNormalisedKey)
{
    type(screen->serviceField(), QStringLiteral("GitHub"));
    type(screen->keyField(), QStringLiteral("jbsw y3dp-ehpk 3pxp"));
    EXPECT_EQ(screen->keyField()->error(), "");

    click(screen->addButton());

    // An assertion, because the result read next exists once the form has closed.
    ASSERT_TRUE(closed());
    EXPECT_EQ(answered(), "GitHub added");
    EXPECT_EQ(secrets(), QList<QString>{"JBFHX9CSUMMI2IFV"});
}

TEST_F(TotpManualScreenTest, KeyErrors)
{
    // The two message columns hold the error expected while typing and after "Add code". A wrong
    // length waits for the attempt, since more characters may follow, while a forbidden character
    // is reported at once. Base32 packs 5 bytes into 8 characters, so a remainder of 1, 3 or 6
    // cannot end a key.
    const struct {
        const char *key;
        const char *beforeSubmit;
        const char *afterSubmit;
    } cases[] = {
        {"JBSWY3DPE", "", "incomplete"},        // 9: remainder 1
        {"JBSWY3DPEHP", "", "incomplete"},      // 11: remainder 3
        {"JBSWY3DPEHPK3P", "", "incomplete"},   // 14: remainder 6
        {"JBSW0Y3D", "alphabet", "alphabet"},
        {"JBSW1Y3D", "alphabet", "alphabet"},
        {"JBSW8Y3D", "alphabet", "alphabet"},
        {"JBSW9Y3D", "alphabet", "alphabet"},
    };
    // Turns the table's short words into the messages; any other word, including the empty one,
    // means no error.
    const auto text = [](const char *which) {
        return QString::fromLatin1(which) == "alphabet" ? alphabetError
             : QString::fromLatin1(which) == "incomplete" ? lengthError : QString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh form for each key, so an earlier attempt cannot bring out the length error
        // before the button is clicked.
        open();
        type(screen->serviceField(), QStringLiteral("Lab"));
        type(screen->keyField(), QString::fromLatin1(c.key));
        EXPECT_EQ(screen->keyField()->error(), text(c.beforeSubmit));
        click(screen->addButton());
        EXPECT_EQ(screen->keyField()->error(), text(c.afterSubmit));
        // A bad key does not disable the button; clicking it is what brings out the length error.
        EXPECT_TRUE(screen->addButton()->hasAction());
        EXPECT_FALSE(closed());
    }
    EXPECT_TRUE(secrets().isEmpty());
}

TEST_F(TotpManualScreenTest, DoneInTheKeyFieldWithoutAServiceOnlyMarksTheAttempt)
{
    type(screen->keyField(), QStringLiteral("JBSWY3DPE"));
    EXPECT_FALSE(screen->addButton()->hasAction());
    // Return counts as an attempt even while the button has no action: the length error appears,
    // but nothing is added.
    QTest::keyClick(screen->keyField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(screen->keyField()->error(), lengthError);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(secrets().isEmpty());
}

TEST_F(TotpManualScreenTest, PastedLinksFillTheFieldsAndOpenTheAdvancedSectionOnlyForOtherValues)
{
    // The surrounding spaces and the lower-case secret are deliberate: the link must still be
    // recognised and its key shown in capitals.
    harness.clipboard.content = QStringLiteral(
        "  otpauth://totp/ACME:jane@acme.test?secret=jbakq3syrdoz7pza&issuer=ACME&algorithm=SHA256&digits=8 ");
    screen->pasteFromClipboard();
    EXPECT_EQ(screen->serviceField()->text(), "ACME");
    EXPECT_EQ(screen->accountField()->text(), "jane@acme.test");
    EXPECT_EQ(screen->keyField()->text(), "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(screen->advanced()->summary(), "SHA256 · 8 digits · 30s");
    EXPECT_TRUE(screen->advanced()->isOpen());
    // Choices count from 0, so 1 is SHA256 here, and 2 below is 8 digits.
    EXPECT_EQ(screen->advanced()->algorithmChoice()->selected(), 1);
    EXPECT_EQ(screen->advanced()->digitsChoice()->selected(), 2);

    // This link names no algorithm, digits or period. Those of the previous link must fall back to
    // SHA1, 6 and 30 instead of lingering, which also closes the section.
    harness.clipboard.content = QStringLiteral("otpauth://totp/Mail:joe?secret=GEZDGNBVGY3TQOJQ");
    screen->pasteFromClipboard();
    EXPECT_EQ(screen->serviceField()->text(), "Mail");
    EXPECT_EQ(screen->advanced()->summary(), "SHA1 · 6 digits · 30s");
    EXPECT_FALSE(screen->advanced()->isOpen());
}

TEST_F(TotpManualScreenTest, UnofferedDigitsAndPeriodHighlightNoSegmentAndAreKept)
{
    harness.clipboard.content = QStringLiteral("otpauth://totp/Vault:ops?secret=JBFHX9CSUMMI2IFV&digits=10&period=45");
    screen->pasteFromClipboard();
    EXPECT_EQ(screen->advanced()->summary(), "SHA1 · 10 digits · 45s");
    // No segment stands for 10 digits or 45 s, so the choice is empty rather than showing a nearby
    // value as selected.
    EXPECT_EQ(screen->advanced()->digitsChoice()->selected(), std::nullopt);
    EXPECT_EQ(screen->advanced()->periodChoice()->selected(), std::nullopt);

    click(screen->addButton());
    ASSERT_EQ(harness.state->totpAccounts().size(), 1);
    // The values from the link are stored as they came, although the form could not show them as a
    // choice.
    EXPECT_EQ(harness.state->totpAccounts()[0].digits, 10);
    EXPECT_EQ(harness.state->totpAccounts()[0].period, 45);
    EXPECT_EQ(answered(), "Vault added");
}

TEST_F(TotpManualScreenTest, ALinkTypedByHandIsAppliedOnceItsKeyHasAValidLength)
{
    type(screen->serviceField(), QStringLiteral("Typed"));
    // The secret "J" has one character, a length no key can have, so the link is left as plain
    // text and judged as a key.
    type(screen->keyField(), QStringLiteral("otpauth://totp/Svc?secret=J"));
    EXPECT_EQ(screen->serviceField()->text(), "Typed");
    EXPECT_EQ(screen->keyField()->error(), alphabetError);   // ":" and "/" are no key characters

    // Two characters are a valid length, so this key press replaces the whole link with its
    // secret.
    type(screen->keyField(), QStringLiteral("B"));   // "JB" parses
    EXPECT_EQ(screen->keyField()->text(), "JB");
    // The cursor ends up behind "JB", so someone still typing the secret continues it in the right
    // place.
    EXPECT_EQ(screen->keyField()->lineEdit()->cursorPosition(), 2);
    // The label "Svc" has no issuer part and becomes the account, and the service typed earlier is
    // cleared rather than kept.
    EXPECT_EQ(screen->serviceField()->text(), "");
    EXPECT_EQ(screen->accountField()->text(), "Svc");
    EXPECT_EQ(screen->keyField()->error(), "");
}

TEST_F(TotpManualScreenTest, CounterBasedKeysCannotBeAdded)
{
    type(screen->serviceField(), QStringLiteral("Lab"));
    type(screen->keyField(), QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_TRUE(screen->addButton()->hasAction());
    EXPECT_FALSE(screen->counterNoticeShown());

    // Service and key are already valid, so the key type alone takes the action away, and
    // switching back restores it.
    click(screen->keyTypeChoice()->segment(1));
    EXPECT_FALSE(screen->addButton()->hasAction());
    EXPECT_TRUE(screen->counterNoticeShown());

    click(screen->keyTypeChoice()->segment(0));
    EXPECT_TRUE(screen->addButton()->hasAction());
    EXPECT_FALSE(screen->counterNoticeShown());
}

TEST_F(TotpManualScreenTest, ADuplicateOrAFailedWriteKeepsTheScreenWithItsNotice)
{
    harness.state->addTotpAccount(TotpAccount::manual(QStringLiteral("GitHub"), QStringLiteral("alice"),
                                                      QStringLiteral("JBFHX9CSUMMI2IFV")));
    // Differs from the stored entry in letter case and separators, which must not hide the
    // duplicate. The notice repeats the name as typed.
    type(screen->serviceField(), QStringLiteral("github"));
    type(screen->accountField(), QStringLiteral("ALICE"));
    type(screen->keyField(), QStringLiteral("jbsw-y3dp-ehpk-3pxp"));
    click(screen->addButton());
    EXPECT_EQ(screen->error(), "github is already in your codes.");
    EXPECT_FALSE(closed());

    // Another account name ends the duplicate, so the next refusal can come from the failed write
    // alone.
    screen->accountField()->lineEdit()->setText(QStringLiteral("bob"));
    harness.storage.failWrites = true;
    click(screen->addButton());
    EXPECT_EQ(screen->error(), "The code could not be saved.");
    EXPECT_FALSE(closed());
    EXPECT_EQ(harness.state->totpAccounts().size(), 1);
}

// The fields, the "Advanced" header's texts and "Add code" share one column; the scroll bar lies
// in the margin beside it and takes no width from it.
TEST_F(TotpManualScreenTest, EverythingKeepsToOneColumn)
{
    // Low enough for the form to overflow and show its scroll bar, and wide enough to leave
    // margins beside the column.
    harness.window.resize(680, 480);
    QCoreApplication::processEvents();
    // Maps to window coordinates, so that widgets with different parents can be compared.
    const auto placed = [&](const QWidget *widget) { return QRect(widget->mapTo(&harness.window, QPoint()), widget->size()); };
    // The parent of the line edit is measured, as the column's edge is that of the box around the
    // text.
    const QRect field = placed(screen->serviceField()->lineEdit()->parentWidget());
    const QRect add = placed(screen->addButton());
    EXPECT_EQ(add.left(), field.left());
    EXPECT_EQ(add.right(), field.right());
    QScrollBar *bar = screen->findChild<QScrollArea *>()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(placed(bar).left(), field.right());
    bar->setValue(bar->maximum());   // the header in view
    QCoreApplication::processEvents();

    // The header's text starts and ends on the column's edges: the first and last pixels that
    // differ from the background along its middle line.
    const QWidget *header = nullptr;
    for (const QWidget *child : screen->advanced()->findChildren<QWidget *>()) {
        if (child->accessibleName() == QStringLiteral("Advanced"))
            header = child;
    }
    ASSERT_TRUE(header);
    // Taken after scrolling, which moves the header vertically. The field's rectangle is older,
    // but its left and right edges still hold.
    const QRect row = placed(header);
    // Window positions index the picture directly, which needs a device pixel ratio of 1.
    const QImage picture = harness.window.grab().toImage();
    // Sampled near the header's top edge at half its width, a spot expected to be free of text.
    const QColor background = picture.pixelColor(row.left() + row.width() / 2, row.top() + 2);
    // Adds up the three channel differences, so faint edge smoothing is ignored: 16 in each
    // channel makes 48 and does not count, 49 does.
    const auto differs = [&](const QColor &colour) {
        return qAbs(colour.red() - background.red()) + qAbs(colour.green() - background.green())
                   + qAbs(colour.blue() - background.blue())
               > 48;
    };
    QList<int> inked;
    // Starts and ends 8 pixels outside the row, so text reaching beyond it is found too. One
    // differing pixel marks a column, and going left to right puts the outermost columns first and
    // last in the list.
    for (int x = row.left() - 8; x <= row.right() + 8; ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            if (differs(picture.pixelColor(x, y))) {
                inked.append(x);
                break;
            }
        }
    }
    ASSERT_FALSE(inked.isEmpty());
    EXPECT_NEAR(inked.first(), field.left(), 1);
    EXPECT_NEAR(inked.last(), field.right(), 2);

    // Focused from the keyboard, the header is ringed whole, beside its text in the margins.
    ASSERT_TRUE(harness.activate());
    // The Tab reason marks the focus as coming from the keyboard, the case in which the ring is
    // expected.
    const_cast<QWidget *>(header)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage focused = harness.window.grab().toImage();
    const QColor accent = AppColorsX::c(screen).accent;
    // One point 5 pixels outside each end of the row, at half its height, where the ring should
    // pass.
    for (const QPoint side : {QPoint(row.left() - 5, row.center().y()), QPoint(row.right() + 5, row.center().y())}) {
        const QColor shown = focused.pixelColor(side);
        // The limit of 36 allows about 12 per channel for blending at the ring's edges.
        EXPECT_LE(qAbs(shown.red() - accent.red()) + qAbs(shown.green() - accent.green()) + qAbs(shown.blue() - accent.blue()), 36)
            << side.x() << ": " << shown.name().toStdString();
    }
    harness.window.resize(test::ScreenHarness::windowSize);
}

TEST_F(TotpManualScreenTest, Gallery)
{
    type(screen->serviceField(), QStringLiteral("GitHub"));
    // The trailing 0 is no key character, so the picture includes the error under the field.
    type(screen->keyField(), QStringLiteral("JBSW Y3DP 0"));
    harness.shoot(QStringLiteral("totp-manual"));
}

} // namespace
} // namespace quillmar
