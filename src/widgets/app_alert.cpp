/*
 * Shows an alert as a card on a sheet and waits for its answer. A button pops the card's route
 * with its own answer, which travels through the sheet's task back to showAppAlert(); a sheet
 * closed in another way yields no value, which becomes false. With an empty action list,
 * dismissing is thus the only way out.
 */
#include "widgets/app_alert.h"

#include "theme/theme_scope.h"
#include "widgets/app_sheet.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {
namespace {

// The light theme's veil under an alert: a page dimmed as in the dark theme still shows through.
constexpr QRgb lightAlertVeil = 0xB8060A0A;

// The alert's surface: the sheet colour over its whole rounded shape, edged as the sheets are.
class AlertCard : public QWidget {
public:
    // Spacing is 0 in the column because the gaps are set one by one: 14 under the title, 20 above
    // the buttons.
    AlertCard(const QString &title, const QString &text, const QList<AlertAction> &actions)
    {
        setAccessibleName(title);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(0);

        auto *heading = new StyledText(title, TextRole::titleLarge);
        heading->setObjectName(QStringLiteral("alertTitle"));
        column->addWidget(heading);
        column->addSpacing(14);
        auto *body = new StyledText(text, TextRole::bodyMedium);
        body->setObjectName(QStringLiteral("alertText"));
        body->setColour(&AppColors::text2);
        column->addWidget(body);
        column->addSpacing(20);

        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // The stretch comes before the buttons and pushes them to the end of the row.
        row->addStretch();
        for (const AlertAction &action : actions) {
            const bool answer = action.answer;
            // The answer is captured by value, since the action list is gone by the time of a
            // click. Capturing `this` holds because the button is a child of the card.
            auto *button = new QButton(action.label, [this, answer] { close(answer); },
                                       {.variant = action.danger ? QButtonVariant::dangerGhost : QButtonVariant::ghost,
                                        .expand = false,
                                        .compact = true});
            button->setAccessibleName(action.label);
            row->addWidget(button);
        }
        column->addLayout(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        shape.addRoundedRect(rect(), SheetRoute::cornerRadius, SheetRoute::cornerRadius);
        painter.fillPath(shape, c.sheet);
        painter.setPen(QPen(c.borderStrong, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 pixel pen is centred on its path, so the path is moved in by half a pixel: on a 440
        // wide card it runs from 0.5 to 439.5 and the line covers the outermost pixel. The radius
        // shrinks by the same half, to 27.5, to keep the corners parallel to the fill.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), SheetRoute::cornerRadius - 0.5,
                                SheetRoute::cornerRadius - 0.5);
    }

private:
    // Hides QWidget::close(): this one pops the route. The isCurrent() check keeps a second click,
    // when the alert is no longer on top, from popping another route.
    void close(bool answer)
    {
        Route *route = Route::of(this);
        if (route && route->isCurrent())
            route->navigator()->pop(answer);
    }
};

} // namespace

// Text and actions are taken by value so that they live in the coroutine's frame; `context` is
// used only before the wait.
QCoro::Task<bool> showAppAlert(QWidget *context, QString title, QString text, QList<AlertAction> actions)
{
    // The light veil's alpha 0xB8 is 184 of 255, about 72 percent, against 60 percent (0x99) in
    // the dark theme.
    auto showing = showAppSheet<bool>(context, std::make_unique<AlertCard>(title, text, actions), lightAlertVeil);
    const std::optional<bool> answer = co_await std::move(showing);
    co_return answer.value_or(false);
}

} // namespace quillmar
