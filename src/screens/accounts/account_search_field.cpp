/*
 * Puts a frameless line edit between an icon and a clear button and paints the rounded box around
 * them itself. Edits, by hand or through setText(), pass through the line edit's textChanged,
 * which toggles the clear button and is emitted onwards. Focus and theme changes are watched so
 * that the border and the palette keep up.
 */
#include "screens/accounts/account_search_field.h"

#include "theme/theme_scope.h"
#include "widgets/icon_button.h"
#include "widgets/icon_view.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace quillmar {

namespace {
constexpr qreal radius = 13;
} // namespace

AccountSearchField::AccountSearchField(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 8, 4);
    row->setSpacing(10);
    row->addWidget(new IconView(AppIcon::search, 17, &AppColors::text3));

    m_edit = new QLineEdit;
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Search accounts"));
    m_edit->setAccessibleName(QStringLiteral("Search accounts"));
    m_edit->setFont(TextStyle{.size = 13}.font());
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_edit->setMinimumHeight(34);
    // Focus goes to the line edit, but the border that shows it is painted by this widget, which
    // would otherwise not learn of the change.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);

    m_clear = new IconButton(AppIcon::close, QStringLiteral("Clear search"), [this] { m_edit->clear(); },
                             IconButtonOptions{.height = 26, .iconSize = 16, .colour = &AppColors::text3, .radius = 8});
    m_clear->hide();
    row->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    applyPalette();
}

void AccountSearchField::setText(const QString &text)
{
    // Setting an equal text would still move the caret to the end.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void AccountSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const bool focused = m_edit->hasFocus();
    const qreal stroke = focused ? 1.5 : 1;
    painter.setPen(QPen(focused ? c.accent : c.border, stroke));
    painter.setBrush(c.isDark() ? c.inputFill : c.card);
    // A pen is centred on its path, so half its width would fall outside the widget. Focused, 1.5
    // gives an inset of 0.75 and a radius of 12.25; otherwise 0.5 and 12.5.
    const qreal inset = stroke / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

bool AccountSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void AccountSearchField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyPalette();
    QWidget::changeEvent(event);
}

void AccountSearchField::showEvent(QShowEvent *event)
{
    // ParentChange reaches only the widget whose own parent changes, not its descendants, so a
    // theme gained through an ancestor is picked up here.
    applyPalette();
    QWidget::showEvent(event);
}

void AccountSearchField::applyPalette()
{
    if (!ThemeScope::of(this))
        return;   // not placed yet: done when the field joins a themed tree
    const AppColors &c = AppColorsX::c(this);
    QPalette palette = m_edit->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Transparent, so that the fill painted by paintEvent() shows through.
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, c.text1);
        palette.setColor(group, QPalette::PlaceholderText, c.text3);
        palette.setColor(group, QPalette::Highlight, c.accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_edit->setPalette(palette);
}

} // namespace quillmar
