/*
 * Shows one step as a marker beside a label. A stacked layout holds a spinner and a circle, and
 * setState() picks which of them is visible, sets the icon and colours, and stores the marker. The
 * circle keeps no state of its own: it reads the marker back from its row whenever it paints.
 */
#include "screens/enrollment/enrollment_step_row.h"

#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>

namespace quillmar {
namespace {

constexpr int side = 28;

// A circle tinted for a finished or failed step, or outlined for one ahead, with its icon.
class MarkerCircle : public QWidget {
public:
    // The circle keeps a reference to the row, which is sound because the circle lives in the
    // row's widget tree and is destroyed with it.
    explicit MarkerCircle(EnrollmentStepRow &row) : m_row(row) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        switch (m_row.marker()) {
        case EnrollmentStepRow::Marker::failed:
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.dangerSoft);
            painter.drawEllipse(QRectF(rect()));
            break;
        case EnrollmentStepRow::Marker::done:
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.successSoft);
            painter.drawEllipse(QRectF(rect()));
            break;
        // Covers the step ahead. A running step would land here too, but the spinner is the
        // current widget then and the circle is hidden.
        default:
            painter.setPen(QPen(c.border, 2));
            painter.setBrush(Qt::NoBrush);
            // A pen 2 wide is centred on the path, so half of it falls outside. Insetting by 1 on
            // each side keeps the whole outline within the 28 by 28 widget.
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            break;
        }
    }

private:
    EnrollmentStepRow &m_row;
};

} // namespace

EnrollmentStepRow::EnrollmentStepRow(const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(14);

    auto *markerBox = new QWidget;
    markerBox->setFixedSize(side, side);
    m_markers = new QStackedLayout(markerBox);
    m_markers->setContentsMargins(0, 0, 0, 0);
    m_circle = new MarkerCircle(*this);
    // The icon sits in a layout on the circle itself, so it is centred on the tint and disappears
    // with the circle when the spinner takes over.
    auto *circleRow = new QHBoxLayout(m_circle);
    circleRow->setContentsMargins(0, 0, 0, 0);
    m_icon = new IconView(AppIcon::check, 16, &AppColors::success);
    circleRow->addWidget(m_icon, 0, Qt::AlignCenter);
    m_markers->addWidget(m_circle);
    m_spinner = new Spinner(side, 3);
    m_markers->addWidget(m_spinner);
    row->addWidget(markerBox, 0, Qt::AlignVCenter);

    m_label = new StyledText(label, TextRole::bodyLarge);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    // Comes last because setState() touches the stack, the icon, the label and the circle, all of
    // which must exist by then.
    setState(Marker::ahead, false);
}

QString EnrollmentStepRow::label() const
{
    return m_label->text();
}

// The marker and the reached flag are independent: the flag only chooses the label's colour, so
// the caller must pass a pair that fits together.
void EnrollmentStepRow::setState(Marker marker, bool reached)
{
    m_marker = marker;
    m_markers->setCurrentWidget(marker == Marker::running ? m_spinner : m_circle);
    m_icon->setVisible(marker == Marker::failed || marker == Marker::done);
    m_icon->setIcon(marker == Marker::failed ? AppIcon::close : AppIcon::check);
    m_icon->setColour(marker == Marker::failed ? ColorRef(&AppColors::danger) : ColorRef(&AppColors::success));
    m_label->setColour(reached ? &AppColors::text1 : &AppColors::text4);
    // The circle may stay the current widget, as when a step goes from ahead to failed, so it is
    // told to repaint with the new marker.
    m_circle->update();
}

} // namespace quillmar
