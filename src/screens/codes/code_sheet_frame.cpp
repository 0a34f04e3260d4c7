/*
 * Stacks an optional title and subtitle over the given content, paints the sheet's surface, and
 * hands the user's answer to the route that shows it. Buttons in the content call answer(), which
 * ends the sheet.
 */
#include "screens/codes/code_sheet_frame.h"

#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

namespace {
constexpr qreal radius = 28;
} // namespace

CodeSheetFrame::CodeSheetFrame(std::optional<QString> title, std::optional<QString> subtitle, QWidget *content,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 24, 22, 22);
    column->setSpacing(0);
    if (title) {
        auto *heading = new StyledText(withoutBidiControls(*title), TextRole::titleMedium);
        heading->setObjectName(QStringLiteral("sheetTitle"));
        heading->setMaxLines(2);
        column->addWidget(heading);
    }
    if (subtitle) {
        auto *line = new StyledText(withoutBidiControls(*subtitle), TextRole::bodyMedium);
        line->setObjectName(QStringLiteral("sheetSubtitle"));
        column->addSpacing(4);
        column->addWidget(line);
    }
    // The gap belongs to the headings, so a sheet with neither starts its content right at the top
    // margin.
    if (title || subtitle)
        column->addSpacing(18);
    column->addWidget(content);
}

// A second click after the sheet has been popped, or one while another route lies on top, does
// nothing. The value must hold the exact type that the sheet's caller waits for, as std::any does
// not convert.
void CodeSheetFrame::answer(std::any value)
{
    Route *route = Route::of(this);
    if (route && route->isCurrent())
        route->navigator()->pop(std::move(value));
}

void CodeSheetFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, c.sheet);
    painter.setPen(QPen(c.borderStrong, 1));
    painter.drawPath(shape);
}

} // namespace quillmar
