/*
 * Sends key and mouse events to the PIN pad's boxes and checks what an owner of the pad can
 * observe: the digit count, the completed signal, the line of text, the accessible name and the
 * biometric button. Pads are built afresh for each test, and for each row of the key table, so no
 * typed digit carries over. Only the focus test needs a real window, supplied by the screen
 * harness. The last test is separate from the pad and fixes the wording and rounding of the wait
 * message.
 */
#include "screens/lock/pin_pad.h"

#include "screens/lock/pin_messages.h"
#include "widgets/q_button.h"

#include "src/screens/screen_harness.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// One row of the key table: the pad's state before the event, the event itself, and what must hold
// afterwards. An empty `completed` means that the signal must not be emitted at all.
struct KeyCase {
    const char *name;
    QString typedBefore;
    bool enabled;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat;
    QString typedAfter;
    bool handled;
    std::optional<QString> completed;
};

TEST(PinPadTest, TakesDigitsAndBackspaceFromTheKeyboardOnly)
{
    const QString none;
    const KeyCase cases[] = {
        {"main-row digit", "", true, QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7", false, "7", true, {}},
        // The keypad's digits count by their key, whatever text the platform gives them.
        {"keypad digit", "1", true, QEvent::KeyPress, Qt::Key_3, Qt::KeypadModifier, none, false, "13", true, {}},
        {"repeated digit", "4", true, QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4", true, "44", true, {}},
        {"sixth digit completes", "12345", true, QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, "6", false, "123456", true,
         QStringLiteral("123456")},
        {"seventh digit", "123456", true, QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7", false, "123456", true, {}},
        {"digit while disabled", "12", false, QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5", false, "12", true, {}},
        {"backspace", "12", true, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", false, "1", true, {}},
        {"repeated backspace", "12", true, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", true, "1", true, {}},
        {"backspace while disabled", "12", false, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", false, "1", true, {}},
        {"backspace when empty", "", true, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", false, "", true, {}},
        {"ctrl and a digit", "12", true, QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "1", false, "12", false, {}},
        {"letter", "12", true, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", false, "12", false, {}},
        {"keypad operator", "12", true, QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, "+", false, "12", false, {}},
        {"two characters at once", "12", true, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "34", false, "12", false, {}},
        {"no character", "12", true, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, none, false, "12", false, {}},
        {"a non-latin digit", "12", true, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u0663"), false, "12",
         false, {}},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        PinPad pad;
        // Digits must be enabled while the earlier ones are typed, since a disabled pad takes
        // none. Only then is the row's own state set, so "digit while disabled" starts with two
        // digits.
        pad.setDigitsEnabled(true);
        QTest::keyClicks(pad.boxes(), c.typedBefore);
        pad.setDigitsEnabled(c.enabled);
        // The spy starts after the earlier digits. In the "seventh digit" row those are already
        // six and complete the PIN once, which would otherwise be counted against a row that
        // expects no signal.
        QSignalSpy completed(&pad, &PinPad::completed);

        // Building the event by hand lets key, text and auto-repeat vary independently, as in the
        // keypad row that has a digit key but no text. `sendEvent` delivers synchronously, so the
        // event on the stack can be inspected afterwards.
        QKeyEvent event(c.type, c.key, c.modifiers, c.text, c.autoRepeat);
        QCoreApplication::sendEvent(pad.boxes(), &event);

        // Only the length of `typedAfter` is used: "13" stands for a count of 2. The digits
        // themselves are compared through the signal's argument.
        EXPECT_EQ(pad.typedCount(), c.typedAfter.size());
        // A digit that is refused because the pad is full or disabled still counts as handled, so
        // it does not travel on to parent widgets. A letter, or a digit with Ctrl, is left to
        // them.
        EXPECT_EQ(event.isAccepted(), c.handled);
        if (c.completed) {
            ASSERT_EQ(completed.count(), 1);
            EXPECT_EQ(completed.at(0).at(0).toString(), *c.completed);
        } else {
            EXPECT_EQ(completed.count(), 0);
        }
    }
}

TEST(PinPadTest, TheDigitsStayUntilTheOwnerClearsThem)
{
    PinPad pad;
    QString sent;
    QObject::connect(&pad, &PinPad::completed, &pad, [&](const QString &pin) { sent = pin; });
    // A new pad takes digits without a call to `setDigitsEnabled`.
    QTest::keyClicks(pad.boxes(), QStringLiteral("135790"));
    EXPECT_EQ(sent, "135790");
    EXPECT_EQ(pad.typedCount(), 6);
    // A Backspace while the owner checks changes the boxes, not what was sent.
    QTest::keyClick(pad.boxes(), Qt::Key_Backspace);
    EXPECT_EQ(pad.typedCount(), 5);
    EXPECT_EQ(sent, "135790");
    pad.clear();
    EXPECT_EQ(pad.typedCount(), 0);
}

TEST(PinPadTest, AssistiveTechnologyReadsAPasswordFieldCountingTheDigits)
{
    PinPad pad;
    // Qt's accessibility cache owns the interface, so the test does not delete it. The same
    // pointer is asked again after each key and must give the current count.
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(pad.boxes());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_TRUE(field->state().passwordEdit);
    EXPECT_EQ(field->text(QAccessible::Name), "0 of 6 digits entered");
    QTest::keyClicks(pad.boxes(), QStringLiteral("12"));
    EXPECT_EQ(field->text(QAccessible::Name), "2 of 6 digits entered");
    QTest::keyClick(pad.boxes(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(QAccessible::Name), "1 of 6 digits entered");
}

TEST(PinPadTest, TheLineUnderTheBoxesFollowsFocusAndError)
{
    test::ScreenHarness harness;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *pad = new PinPad;
    auto *other = new QLineEdit;
    layout->addWidget(pad);
    layout->addWidget(other);
    harness.show(std::unique_ptr<QWidget>(page));
    // Qt gives a widget keyboard focus only in the active window, so without this the focus checks
    // below would mean nothing.
    ASSERT_TRUE(harness.activate());

    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(pad->lineText(), "Click the boxes to type your PIN");
    QTest::mouseClick(pad->boxes(), Qt::LeftButton);
    EXPECT_TRUE(pad->boxes()->hasFocus());
    EXPECT_EQ(pad->lineText(), "Type your 6-digit PIN");
    // An error takes precedence over both hints and survives the loss of focus. Clearing it brings
    // back the hint for the focus at that moment, here the one for unfocused boxes.
    pad->setErrorText(QStringLiteral("Wrong PIN. 4 tries left."));
    EXPECT_EQ(pad->lineText(), "Wrong PIN. 4 tries left.");
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(pad->lineText(), "Wrong PIN. 4 tries left.");
    pad->setErrorText(std::nullopt);
    EXPECT_EQ(pad->lineText(), "Click the boxes to type your PIN");
}

TEST(PinPadTest, TheBiometricButtonExistsOnlyWithAnOffer)
{
    PinPad pad;
    EXPECT_EQ(pad.biometricButton(), nullptr);
    pad.setBiometricOffer(BiometricOffer{AppIcon::face, QStringLiteral("Face ID")});
    ASSERT_NE(pad.biometricButton(), nullptr);
    EXPECT_EQ(pad.biometricButton()->label(), "Use Face ID");
    // A default offer is still an offer: the button stays, with general wording. Only
    // `std::nullopt` removes it, after which the getter returns null.
    pad.setBiometricOffer(BiometricOffer{});
    EXPECT_EQ(pad.biometricButton()->label(), "Use biometrics");
    pad.setBiometricOffer(std::nullopt);
    EXPECT_EQ(pad.biometricButton(), nullptr);
}

// Below 60'000 ms the message gives seconds rounded down, but at least 1. From there on it gives
// minutes rounded up, so 61'000 ms reads 2 min, and it stops at 1440: 400'000'000 ms would be 6667
// min.
TEST(WaitMessageTest, ReadsWholeSecondsThenMinutesRoundedUp)
{
    const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    const struct {
        qint64 msecsLeft;
        const char *text;
    } cases[] = {
        {29'999, "Too many tries. Try again in 29 s."},   // the fraction is dropped
        {30'000, "Too many tries. Try again in 30 s."},
        {400, "Too many tries. Try again in 1 s."},
        {0, "Too many tries. Try again in 1 s."},
        {59'999, "Too many tries. Try again in 59 s."},
        {60'000, "Too many tries. Try again in 1 min."},
        {61'000, "Too many tries. Try again in 2 min."},
        {899'000, "Too many tries. Try again in 15 min."},
        {900'000, "Too many tries. Try again in 15 min."},
        {901'000, "Too many tries. Try again in 16 min."},
        {86'400'000, "Too many tries. Try again in 1440 min."},
        {400'000'000, "Too many tries. Try again in 1440 min."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.msecsLeft);
        EXPECT_EQ(waitMessage(now.addMSecs(c.msecsLeft), now), c.text);
    }
}

} // namespace
} // namespace quillmar
