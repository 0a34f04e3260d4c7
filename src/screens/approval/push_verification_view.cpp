/*
 * Builds a fixed picture of a verification under way: an accent-edged square with a face glyph and
 * a scan line, above two centred lines of text. Everything is set up in the constructor and
 * nothing here changes the wording later, so another method label needs a new view. The accessors
 * read the text back from the labels instead of keeping copies.
 */
#include "screens/approval/push_verification_view.h"

#include "theme/theme_scope.h"
#include "widgets/face_id_icon.h"
#include "widgets/scan_line.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The rounded square, edged in accent, that holds the face glyph and its scan line.
class ScanSquare : public QWidget {
public:
    static constexpr int side = 96;

    ScanSquare()
    {
        setFixedSize(side, side);
        auto *stack = new QStackedLayout(this);
        // StackAll shows both layers at once, where the default mode would show only the current
        // one.
        stack->setStackingMode(QStackedLayout::StackAll);
        stack->setContentsMargins(0, 0, 0, 0);
        // The stack gives each layer the whole square, so the glyph sits in a holder whose own
        // layout centres it.
        auto *glyph = new QWidget;
        auto *centred = new QVBoxLayout(glyph);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(new FaceIdIcon(60, &AppColors::accent), 0, Qt::AlignCenter);
        stack->addWidget(glyph);
        stack->addWidget(new ScanLine(0.08, 0.84, 1100));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        painter.setPen(QPen(c.accent, 1.5));
        painter.setBrush(ColorRef(&AppColors::accent).withOpacity(0.08).resolve(c));
        // The pen is 1.5 wide and centred on the outline. Insetting by half of that, 0.75, makes
        // the outline 94.5 wide and the stroke just fills the 96 of the square.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 24, 24);
    }
};

} // namespace

PushVerificationView::PushVerificationView(const QString &method, QWidget *parent)
    : QWidget(parent), m_title(new StyledText(QStringLiteral("Confirm it's you"), TextRole::titleMedium)),
      m_message(new StyledText(QStringLiteral("Authenticating with ") + method + QStringLiteral("…"),
                               TextRole::bodyMedium))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(0);
    column->addWidget(new ScanSquare, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_message->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_message);
}

QString PushVerificationView::title() const
{
    return m_title->text();
}

QString PushVerificationView::message() const
{
    return m_message->text();
}

} // namespace quillmar
