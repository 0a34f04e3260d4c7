/*
 * Builds a card of label and value rows that ends in the sign-out button. The version is filled in
 * once by the constructor, while the server clock and biometrics stay empty until update()
 * supplies them. The owner passes in the sign-out action and reports its progress through
 * setSigningOut(), which swaps the button for a spinner; pressing the button does not swap them by
 * itself.
 */
#include "screens/settings/about_card.h"

#include "app/app_version.h"
#include "screens/settings/settings_rows.h"
#include "widgets/aligned_box.h"
#include "widgets/inset_divider.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// A label on the left and its muted value on the right; the value is answered.
StyledText *addRow(QVBoxLayout *column, const QString &label)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(new StyledText(label, TextStyle{.size = 14.5, .weight = 500}), 1);
    auto *value = new StyledText(QString(), TextStyle{.size = 14, .colour = &AppColors::text3});
    value->setAlignment(Qt::AlignRight);
    layout->addWidget(value);
    // A divider goes before each row but the first. The column holds 0 items before the first row,
    // 1 before the second and 3 before the third, so three rows get two dividers.
    if (column->count() > 0)
        column->addWidget(new InsetDivider(14));
    column->addWidget(row);
    return value;
}

} // namespace

AboutCard::AboutCard(std::function<void()> onSignOut, QWidget *parent) : QWidget(parent)
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_version = addRow(column, QStringLiteral("Version"));
    // With the name "1.4.0" and build 27 the row reads "1.4.0 (27)".
    m_version->setText(AppVersion::name() + QStringLiteral(" (") + QString::number(AppVersion::build()) + QLatin1Char(')'));
    m_serverClock = addRow(column, QStringLiteral("Server clock"));
    m_biometrics = addRow(column, QStringLiteral("Biometrics"));
    m_signOut = new QButton(QStringLiteral("Sign out of everything"), std::move(onSignOut),
                            QButtonOptions{.variant = QButtonVariant::dangerGhost, .icon = AppIcon::signOut});
    auto *signOutBox = new QWidget;
    auto *signOutLayout = new QVBoxLayout(signOutBox);
    signOutLayout->setContentsMargins(0, 2, 0, 4);
    signOutLayout->addWidget(m_signOut);
    // In the button's place while the sign-out runs, as tall as the button.
    m_signingOut = alignedBox(new Spinner(18, 2), Qt::AlignCenter);
    // The card keeps its height when the two are swapped, as only one of them takes up room at a
    // time. The height is measured once, here.
    m_signingOut->setFixedHeight(m_signOut->sizeHint().height());
    m_signingOut->hide();
    signOutLayout->addWidget(m_signingOut);
    column->addWidget(dividedLine(signOutBox));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QCard(rows, settingsCardOptions()));
}

void AboutCard::update(const QString &serverClock, const QString &biometrics)
{
    m_serverClock->setText(serverClock);
    m_biometrics->setText(biometrics);
}

void AboutCard::setSigningOut(bool signingOut)
{
    m_signOut->setVisible(!signingOut);
    m_signingOut->setVisible(signingOut);
}

bool AboutCard::isSigningOut() const
{
    // isHidden() tells whether the spinner itself was hidden. isVisible() would also be false
    // while the card or its window isn't shown, and so would miss a sign-out that is running.
    return !m_signingOut->isHidden();
}

QString AboutCard::version() const
{
    return m_version->text();
}

QString AboutCard::serverClock() const
{
    return m_serverClock->text();
}

QString AboutCard::biometrics() const
{
    return m_biometrics->text();
}

} // namespace quillmar
