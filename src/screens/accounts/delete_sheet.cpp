/*
 * Builds the question from the account's title and the `last` flag and answers by popping its
 * route with the choice. The body is drawn by a widget of its own, since one run in it is
 * emphasised: the sheet passes the whole text and the place of the title in it. Measuring and
 * painting share one line layout, so the height asked for fits what is drawn.
 */
#include "screens/accounts/delete_sheet.h"

#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quillmar {

namespace {

// Centred text in `text2` with one run (the account's title) in `text1` and bold.
class RemovalText : public QWidget {
public:
    static constexpr qreal size = 13;
    static constexpr qreal lineHeight = 1.5 * size;

    RemovalText(QString text, qsizetype emphasisStart, qsizetype emphasisLength)
        : m_text(std::move(text)), m_start(emphasisStart), m_length(emphasisLength)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the parent layout ask heightForWidth(), so a narrower sheet gives the text more
        // lines and more height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(m_text);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QTextLayout layout;
        // Rounded up so that the last line isn't cut: three lines take 3 * 19.5 = 58.5, which
        // becomes 59.
        return int(std::ceil(lay(layout, width) * lineHeight));
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QTextLayout layout;
        lay(layout, width());
        QPainter painter(this);
        painter.setPen(AppColorsX::c(this).text2);
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    // Breaks the text into lines of `width` and returns their number. The layout is built anew on
    // each call, so it uses the current width and theme colours.
    int lay(QTextLayout &layout, int width) const
    {
        layout.setText(m_text);
        layout.setFont(TextStyle{.size = size}.font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QTextCharFormat emphasis;
        emphasis.setFontWeight(700);
        emphasis.setForeground(AppColorsX::c(this).text1);
        layout.setFormats({QTextLayout::FormatRange{int(m_start), int(m_length), emphasis}});
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
            line.setLineWidth(width);
            // Lines are set 19.5 apart whatever the font's own height, each centred in its slot:
            // with a height of 16, the second line starts at 19.5 + 1.75 = 21.25.
            line.setPosition(QPointF(0, lines * lineHeight + (lineHeight - line.height()) / 2));
        }
        layout.endLayout();
        return lines;
    }

    QString m_text;
    qsizetype m_start;
    qsizetype m_length;
};

} // namespace

DeleteSheet::DeleteSheet(const QString &title, bool last, QWidget *parent) : SheetShell(parent)
{
    // Cleaned before the body is put together, so that the length of `name` is that of the run to
    // emphasise.
    const QString name = withoutBidiControls(title);
    m_heading = last ? QStringLiteral("Remove this device?") : QStringLiteral("Remove this account?");
    const QString before = QStringLiteral("Removing ");
    m_body = before + name
        + (last ? QStringLiteral(" is the last account on this server, so this device will be unenrolled and its keys "
                                 "deleted. You'll need a new invite to come back.")
                : QStringLiteral(" stops approvals for it. Your other accounts on this server are unaffected."));

    QVBoxLayout *content = column();
    content->addWidget(new StatusOrb(AppIcon::bin, &AppColors::danger, 56, 28), 0, Qt::AlignHCenter);
    content->addSpacing(16);
    auto *heading = new StyledText(m_heading, TextRole::titleMedium);
    heading->setAlignment(Qt::AlignHCenter);
    content->addWidget(heading);
    content->addSpacing(8);
    // The title follows "Removing ", so the emphasis starts at 9; a title of four characters
    // covers positions 9 to 12.
    content->addWidget(new RemovalText(m_body, before.size(), name.size()));
    content->addSpacing(20);
    content->addWidget(new QButton(last ? QStringLiteral("Remove device") : QStringLiteral("Remove account"),
                                   [this] { answer(true); }, QButtonOptions{.variant = QButtonVariant::dangerSolid}));
    content->addSpacing(10);
    content->addWidget(new QButton(QStringLiteral("Cancel"), [this] { answer(false); },
                                   QButtonOptions{.variant = QButtonVariant::outlined}));
}

QString DeleteSheet::heading() const
{
    return m_heading;
}

QString DeleteSheet::body() const
{
    return m_body;
}

void DeleteSheet::answer(bool remove)
{
    // Answers only while the sheet is the current route, so a press at another moment doesn't pop
    // some other route.
    Route *route = Route::of(this);
    if (route && route->isCurrent())
        route->navigator()->pop(remove);
}

} // namespace quillmar
