/*
 * Collects a PIN from key presses and shows only how many digits are in. The focused row of boxes
 * hands its key presses to the pad, which keeps the digits; whatever changes them then calls
 * refresh, which brings the line, the accessible name and the painted boxes in step with the pad's
 * state. The digit that fills the pad emits the completed signal, and the digits stay until the
 * owner clears them. The boxes call back into the pad when they gain or lose focus, so the two
 * depend on each other's lifetime.
 */
#include "screens/lock/pin_pad.h"

#include "theme/theme_scope.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int boxWidth = 48;
constexpr int boxHeight = 56;
constexpr int boxGap = 10;
constexpr qreal boxRadius = 14;
constexpr qreal dotDiameter = 12;

// The keypad sends its digits as the main row's keys with the keypad modifier.
std::optional<QChar> numpadDigit(const QKeyEvent *event)
{
    // With Num Lock off the keypad sends arrows, Home and the like, whose key codes fall outside
    // this range.
    if (!(event->modifiers() & Qt::KeypadModifier) || event->key() < Qt::Key_0 || event->key() > Qt::Key_9)
        return std::nullopt;
    return QChar(u'0' + (event->key() - Qt::Key_0));
}

// Ctrl+1 and the like are commands, not typing, though some platforms give them the digit's text.
// AltGr arrives as Ctrl+Alt on some platforms and does type characters.
bool commandHeld(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers held = event->modifiers();
    // Ctrl alone gives true, Ctrl+Alt gives false, and Meta gives true whatever else is held.
    return (held & Qt::MetaModifier) || ((held & Qt::ControlModifier) && !(held & Qt::AltModifier));
}

// Before the first box row exists: Qt keeps the first interface it makes for a widget, and
// widgets ask for theirs while they are built.
void installAccessibleFactory();

} // namespace

// The row of boxes: the pad's focus, and for assistive technology a protected text field.
class PinBoxes : public QWidget {
public:
    explicit PinBoxes(PinPad *pad) : QWidget(pad), m_pad(pad)
    {
        installAccessibleFactory();
        setFocusPolicy(Qt::StrongFocus);
        // Six boxes and five gaps: 6 * 48 + 5 * 10 = 338 pixels wide.
        setFixedSize(PinPad::length * boxWidth + (PinPad::length - 1) * boxGap, boxHeight);
        setAccessibleDescription(QStringLiteral("PIN"));
        setCursor(Qt::IBeamCursor);
    }

protected:
    // A key the pad declines goes to the base class, which ignores it so that it can travel on to
    // the parent widgets.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_pad->handleKey(event))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

    // The line under the boxes and the outline of the next box depend on focus, so both focus
    // events refresh the pad.
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        m_pad->refresh();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        m_pad->refresh();
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppColors &colors = AppColorsX::c(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int typed = m_pad->typedCount();
        const bool error = m_pad->errorText().has_value();
        for (int i = 0; i < PinPad::length; ++i) {
            // With three digits typed the fourth box, i = 3, is next. When all six are in, no
            // index matches and no box is marked.
            const bool next = hasFocus() && i == typed;
            const qreal stroke = next ? 2.0 : error ? 1.5 : 1.0;
            // A pen is centred on its path, so the box shrinks by half the stroke on each side;
            // otherwise the outer half would be cut off at the widget's edge.
            const QRectF box = QRectF(i * (boxWidth + boxGap), 0, boxWidth, boxHeight)
                                   .adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
            QPainterPath shape;
            shape.addRoundedRect(box, boxRadius, boxRadius);
            // The theme's field fill, as every text field has.
            painter.fillPath(shape, palette().color(QPalette::Base));
            // An error wins the colour, but the next box keeps its thicker stroke, so the typing
            // position still shows among the red outlines.
            const QColor outline = error ? colors.danger : next ? colors.accent : colors.border;
            painter.strokePath(shape, QPen(outline, stroke));
            if (i < typed) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.text1);
                painter.drawEllipse(box.center(), dotDiameter / 2, dotDiameter / 2);
            }
        }
    }

private:
    PinPad *m_pad;
};

namespace {

class PinBoxesAccessible : public QAccessibleWidget {
public:
    explicit PinBoxesAccessible(QWidget *boxes) : QAccessibleWidget(boxes, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Marks the field as a password for screen readers; the base state knows nothing of that.
        state.passwordEdit = true;
        return state;
    }
};

// Qt offers this factory other objects too; returning null leaves them to the remaining factories.
// The cast is dynamic_cast because PinBoxes has no Q_OBJECT, which qobject_cast would need.
QAccessibleInterface *pinBoxesAccessible(const QString &, QObject *object)
{
    if (auto *boxes = dynamic_cast<PinBoxes *>(object))
        return new PinBoxesAccessible(boxes);
    return nullptr;
}

void installAccessibleFactory()
{
    // A static local is initialised once, so however many pads are built, the factory is
    // registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(pinBoxesAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

PinPad::PinPad(QWidget *parent) : QWidget(parent), m_boxes(new PinBoxes(this))
{
    m_line = new StyledText(QString(), TextRole::bodySmall, this);
    m_line->setAlignment(Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_boxes, 0, Qt::AlignHCenter);
    layout->addWidget(m_line);
    // Focus given to the pad lands on the boxes, where the key presses are handled.
    setFocusProxy(m_boxes);
    // Needs both the boxes and the line to exist, so it comes last.
    refresh();
}

// The boxes go first, while the pad they tell of losing the focus is still whole.
PinPad::~PinPad()
{
    delete m_boxes;
}

// Defined here because the conversion to QWidget needs the full PinBoxes class, which the header
// only declares.
QWidget *PinPad::boxes() const
{
    return m_boxes;
}

void PinPad::setErrorText(const std::optional<QString> &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    refresh();
}

// Needs no refresh, since nothing drawn depends on it. Backspace still works while digits are off.
void PinPad::setDigitsEnabled(bool enabled)
{
    m_digitsEnabled = enabled;
}

// Creates, updates or deletes the button. A pointer from biometricButton() stays good across a
// change of offer, but not after the offer is withdrawn.
void PinPad::setBiometricOffer(const std::optional<BiometricOffer> &offer)
{
    if (!offer) {
        delete m_biometric;
        m_biometric = nullptr;
        return;
    }
    const QString label = QStringLiteral("Use ") + offer->label;
    if (!m_biometric) {
        m_biometric = new QButton(label, [this] { emit biometricRequested(); },
                                  {.variant = QButtonVariant::ghost, .icon = offer->icon, .expand = false, .compact = true},
                                  this);
        m_biometric->setAccessibleName(label);
        // The cast relies on the constructor having installed a QVBoxLayout; the button goes in
        // last, under the line.
        static_cast<QVBoxLayout *>(layout())->addWidget(m_biometric, 0, Qt::AlignHCenter);
        return;
    }
    m_biometric->setLabel(label);
    m_biometric->setAccessibleName(label);
    // Starts from the current options so that only the icon changes and the variant and compact
    // size are kept.
    QButtonOptions options = m_biometric->options();
    options.icon = offer->icon;
    m_biometric->setOptions(options);
}

// Leaves the error text alone, so an owner can clear the digits and still show why they were
// refused.
void PinPad::clear()
{
    if (m_digits.isEmpty())
        return;
    m_digits.clear();
    refresh();
}

QString PinPad::lineText() const
{
    return m_line->text();
}

bool PinPad::handleKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (event->key() == Qt::Key_Backspace) {
        if (!m_digits.isEmpty()) {
            m_digits.chop(1);
            refresh();
        }
        // Backspace is taken even when there is nothing to delete, so it never reaches a parent.
        return true;
    }
    // Digits of the main row are read from the text, not the key code, so layouts that need Shift
    // for digits work too.
    QString character;
    if (const auto digit = numpadDigit(event))
        character = *digit;
    else if (!commandHeld(event))
        character = event->text();
    // Empty text, as from Tab or an arrow, fails the size test; digits of other scripts fail the
    // range test. Such keys are declined.
    if (character.size() != 1 || character[0] < u'0' || character[0] > u'9')
        return false;
    // A digit that can't be used is swallowed rather than passed on. This also stops a seventh
    // digit from emitting completed again.
    if (!m_digitsEnabled || m_digits.size() >= length)
        return true;
    m_digits.append(character);
    refresh();
    if (m_digits.size() == length) {
        const QString pin = m_digits;   // the owner may clear the pad while it handles the PIN
        emit completed(pin);
    }
    return true;
}

// Rebuilds everything shown from the error, the focus and the digit count. An error replaces the
// typing hint until the owner removes it.
void PinPad::refresh()
{
    if (m_errorText) {
        m_line->setText(*m_errorText);
        m_line->setColour(&AppColors::danger);
    } else {
        m_line->setText(m_boxes->hasFocus() ? QStringLiteral("Type your 6-digit PIN")
                                            : QStringLiteral("Click the boxes to type your PIN"));
        m_line->setColour(&AppColors::text3);
    }
    const QString name = QStringLiteral("%1 of %2 digits entered").arg(m_digits.size()).arg(length);
    // Focus and error changes come through here too; the comparison keeps them from announcing an
    // unchanged count.
    if (m_boxes->accessibleName() != name) {
        m_boxes->setAccessibleName(name);
        QAccessibleEvent changed(m_boxes, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    m_boxes->update();
}

} // namespace quillmar
