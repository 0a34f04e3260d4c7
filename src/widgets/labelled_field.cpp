/*
 * Builds a form field from a label, a painted box holding one editor, and a caption and error line
 * of which at most one shows. The constructor picks the kind of editor once, and the other editor
 * pointer stays null for good, so the methods branch on which one is set. User edits leave through
 * `changed` and Enter through `submitted`, while text set by code stays silent. Error and focus
 * changes repaint the box, which asks `outlinePen` for its look each time. Colours are applied to
 * the editor again whenever the field may have met a new theme.
 */
#include "widgets/labelled_field.h"

#include "theme/theme_scope.h"
#include "widgets/styled_text.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace quillmar {

namespace {

// The paddings run from the edge of the box to the text itself, so a margin inside the editor has
// to be subtracted from them.
constexpr int paddingX = 15;
constexpr int paddingY = 14;
constexpr int gap = 8;
// QLineEdit keeps a margin of its own around the text: 2 at the sides, 1 above and below.
constexpr int lineEditMarginX = 2;
constexpr int lineEditMarginY = 1;
constexpr QRgb lightFill = 0xFFF6F7FB;

// Shows "•" for each character of an obscured field, whatever the platform's style uses.
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returned) const override
    {
        // Only this hint is answered here; the rest go on to the underlying style, so the field
        // otherwise keeps the platform's look.
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

// The filled, outlined box around the editor; a click on its padding focuses the editor.
class FieldBox : public QWidget {
public:
    explicit FieldBox(LabelledField *field) : QWidget(field), m_field(field) { setCursor(Qt::IBeamCursor); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        const QPen pen = m_field->outlinePen();
        // A stroke is centred on its path, so the path moves in by half the pen's width and the
        // line stays inside the widget. With the focused pen of 1.5, half is 0.75 and the radius
        // goes from 13 to 12.25, which keeps the outer corner at 13.
        const qreal half = pen.widthF() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.isDark() ? c.inputFill : QColor::fromRgba(lightFill));
        painter.drawRoundedRect(rect(), LabelledField::outlineRadius, LabelledField::outlineRadius);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), LabelledField::outlineRadius - half,
                                LabelledField::outlineRadius - half);
    }

    // Presses that the editor handles itself do not arrive here, so this covers the padding around
    // it.
    void mousePressEvent(QMouseEvent *event) override
    {
        m_field->editor()->setFocus(Qt::MouseFocusReason);
        event->accept();
    }

private:
    LabelledField *m_field;
};

namespace {

// Capitals as they are typed: a desktop keyboard does not capitalise a field by itself.
class UpperCaseInput final : public QValidator {
public:
    using QValidator::QValidator;

    // Rewrites the input in place and accepts it, so typed or pasted lower-case letters become
    // capitals instead of being refused.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// The editor must exist before its hints and event filter are set, and the caption and error lines
// before `refreshSubtext` fills them.
LabelledField::LabelledField(const QString &label, LabelledFieldOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)),
      m_label(new StyledText(label, TextStyle{.size = 12.5, .weight = 600, .colour = &AppColors::text2})),
      m_box(new FieldBox(this)),
      m_caption(new StyledText(QString(), TextStyle{.size = 12, .lineHeight = 1.45, .colour = &AppColors::text3})),
      m_error(new StyledText(QString(), TextStyle{.size = 12, .colour = &AppColors::danger}))
{
    // As high as the content needs, never stretched by a taller column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_label);
    column->addSpacing(gap);
    column->addWidget(m_box);
    for (StyledText *subtext : {m_caption, m_error}) {
        // The gap above a subtext is its own top margin rather than layout spacing, so it
        // disappears together with the hidden line.
        subtext->setContentsMargins(2, gap, 2, 0);
        column->addWidget(subtext);
    }

    auto *boxLayout = new QVBoxLayout(m_box);
    // Obscured input needs the line edit's password mode, so `obscure` wins over a larger
    // `maxLines`. A `maxLines` of zero or less also gives a single line.
    if (m_options.obscure || m_options.maxLines <= 1) {
        createLineEdit();
        // 15 - 2 and 14 - 1 both give a margin of 13; with the line edit's own margins the text
        // still starts 15 from the side and 14 from the top.
        boxLayout->setContentsMargins(paddingX - lineEditMarginX, paddingY - lineEditMarginY, paddingX - lineEditMarginX,
                                      paddingY - lineEditMarginY);
        boxLayout->addWidget(m_lineEdit);
    } else {
        createTextEdit();
        boxLayout->setContentsMargins(paddingX, paddingY, paddingX, paddingY);
        boxLayout->addWidget(m_textEdit);
    }

    Qt::InputMethodHints hints = m_options.inputHints;
    // An obscured field turns prediction off even when `autocorrect` is true; the hints given by
    // the caller are added to, not replaced.
    if (m_options.obscure)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    else if (!m_options.autocorrect)
        hints |= Qt::ImhNoPredictiveText;
    editor()->setInputMethodHints(hints);
    // Input method hints only advise an on-screen keyboard, so capitals are enforced by a
    // validator, which the line edit owns as its parent. The multi-line editor has no such
    // enforcement.
    if (m_lineEdit && hints.testFlag(Qt::ImhUppercaseOnly))
        m_lineEdit->setValidator(new UpperCaseInput(m_lineEdit));
    // Focus events go to the editor, not to this widget, so they are watched to repaint the
    // outline.
    editor()->installEventFilter(this);
    refreshSubtext();
}

// Sets `m_lineEdit` before anything else, since `applyPalette` reaches the editor through
// `editor()`.
void LabelledField::createLineEdit()
{
    m_lineEdit = new QLineEdit;
    m_lineEdit->setFrame(false);
    m_lineEdit->setFont(editorFont());
    // The font height is rounded up before the margins are added, so a fractional height does not
    // clip the glyphs: 17.6 becomes 18, and the editor 20 high.
    m_lineEdit->setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(m_lineEdit->font()).height())) + 2 * lineEditMarginY);
    m_lineEdit->setPlaceholderText(m_options.hint);
    if (m_options.obscure) {
        auto *style = new BulletStyle;
        // `setStyle` does not take ownership, so the style is given a parent that deletes it with
        // the line edit.
        style->setParent(m_lineEdit);
        m_lineEdit->setStyle(style);
        m_lineEdit->setEchoMode(QLineEdit::Password);
    }
    // `textEdited` is emitted for user edits but not for `QLineEdit::setText`, so this path needs
    // no guard flag.
    connect(m_lineEdit, &QLineEdit::textEdited, this, &LabelledField::changed);
    connect(m_lineEdit, &QLineEdit::returnPressed, this, [this] {
        emit submitted(m_lineEdit->text());
        if (m_options.inputAction == LabelledFieldOptions::InputAction::next) {
            // A synthetic Tab moves the focus by the same route as a real one, including a
            // parent's override of `focusNextPrevChild`. `sendEvent` delivers it at once, so an
            // event on the stack is enough.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(m_lineEdit, &tab);
        }
    });
    applyPalette();
}

// The size connection and the first `fitTextEdit` come after the font and the document margin,
// because both affect the height.
void LabelledField::createTextEdit()
{
    m_textEdit = new QPlainTextEdit;
    m_textEdit->setFrameShape(QFrame::NoFrame);
    m_textEdit->setFont(editorFont());
    // Without a document margin the height is a pure multiple of the line spacing, as
    // `fitTextEdit` assumes, and the box layout alone supplies the padding.
    m_textEdit->document()->setDocumentMargin(0);
    m_textEdit->setPlaceholderText(m_options.hint);
    // Hiding the bars does not stop scrolling: the text still follows the cursor once it exceeds
    // the maximum height.
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setTabChangesFocus(true);
    // `textChanged` also fires for changes made by code, so `setText` raises `m_settingText` to
    // keep those from being reported as the user's.
    connect(m_textEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            emit changed(m_textEdit->toPlainText());
    });
    // The document size changes when lines are added and also when a new width wraps them
    // differently, so both refit the height.
    connect(m_textEdit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &LabelledField::fitTextEdit);
    applyPalette();
    fitTextEdit();
}

QFont LabelledField::editorFont() const
{
    return AppFonts::font(m_options.monospace ? AppFonts::mono : AppFonts::sans, 15);
}

// Not null once the constructor has created an editor; the palette, focus and event code relies on
// that.
QWidget *LabelledField::editor() const
{
    return m_lineEdit ? static_cast<QWidget *>(m_lineEdit) : m_textEdit;
}

QString LabelledField::text() const
{
    return m_lineEdit ? m_lineEdit->text() : m_textEdit->toPlainText();
}

void LabelledField::setText(const QString &text)
{
    if (m_lineEdit) {
        m_lineEdit->setText(text);
        return;
    }
    // The rollback restores the previous value when the scope ends, whichever way it is left, so
    // later typing is reported again.
    const QScopedValueRollback settingText(m_settingText, true);
    m_textEdit->setPlainText(text);
}

void LabelledField::setError(const QString &error)
{
    m_options.error = error;
    refreshSubtext();
}

void LabelledField::setCaption(const QString &caption)
{
    m_options.caption = caption;
    refreshSubtext();
}

// `isHidden` reads the line's own flag, so the answer holds even while the field or its window is
// not on screen; `isVisible` would say false there.
bool LabelledField::isCaptionShown() const
{
    return !m_caption->isHidden();
}

bool LabelledField::isErrorShown() const
{
    return !m_error->isHidden();
}

// Works from `m_options` alone, so the setters store their value first and then call this.
void LabelledField::refreshSubtext()
{
    const bool hasError = !m_options.error.isEmpty();
    m_error->setText(m_options.error);
    m_error->setVisible(hasError);
    // The caption's text is kept up to date even behind an error, so clearing the error brings
    // back the current caption.
    m_caption->setText(m_options.caption);
    m_caption->setVisible(!hasError && !m_options.caption.isEmpty());
    // The outline colour depends on the error, and the box has no other way to learn of the
    // change.
    m_box->update();
}

QPen LabelledField::outlinePen() const
{
    const AppColors &c = AppColorsX::c(this);
    const bool focused = editor()->hasFocus();
    const bool hasError = !m_options.error.isEmpty();
    if (focused)
        return QPen(hasError ? c.danger : c.accent, 1.5);
    return QPen(hasError ? c.danger : c.border, 1);
}

void LabelledField::applyPalette()
{
    if (!ThemeScope::of(this))
        return;   // not placed yet: done when the field joins a themed tree
    const AppColors &c = AppColorsX::c(this);
    QPalette palette = editor()->palette();
    // All groups get the same colours, so the text and selection do not change when the window
    // loses activation.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The box paints the fill, so the editor's own background has to let it through.
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, c.text1);
        palette.setColor(group, QPalette::PlaceholderText, c.text3);
        palette.setColor(group, QPalette::Highlight, c.accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    editor()->setPalette(palette);
    if (m_textEdit)
        m_textEdit->viewport()->setAutoFillBackground(false);
}

// Needs `m_textEdit` and its document layout, so it is for the multi-line editor only.
void LabelledField::fitTextEdit()
{
    // The editor grows with its text up to the maximum number of lines, then scrolls.
    // A plain text document measures its height in lines.
    const qreal lines = m_textEdit->document()->documentLayout()->documentSize().height();
    // An empty text still gets one line. With `maxLines` 4, 6 lines count as 4; 3 lines at a
    // spacing of 17.6 make 52.8, rounded up to 53.
    const qreal shown = qBound(1.0, lines, qreal(m_options.maxLines));
    m_textEdit->setFixedHeight(static_cast<int>(std::ceil(shown * QFontMetricsF(m_textEdit->font()).lineSpacing())));
}

void LabelledField::showEvent(QShowEvent *event)
{
    // A `ParentChange` goes only to the widget that was moved, not to its descendants, so a field
    // placed along with an ancestor picks up its colours here.
    applyPalette();
    QWidget::showEvent(event);
    // `exchange` returns the old flag, so only the first show takes the focus; showing the field
    // again later leaves it where it is.
    if (m_options.autofocus && !std::exchange(m_autofocused, true))
        editor()->setFocus(Qt::OtherFocusReason);
}

void LabelledField::changeEvent(QEvent *event)
{
    // These events concern this widget. Setting the editor's palette sends its change event to the
    // editor, so `applyPalette` does not call itself through here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyPalette();
    QWidget::changeEvent(event);
}

bool LabelledField::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the event goes on to the editor, and the repaint is queued, so it reads the
    // new focus state.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_box->update();
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmar
