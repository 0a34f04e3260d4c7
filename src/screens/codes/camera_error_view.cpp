/*
 * Explains in a centred column why there is no picture, with wording and icon picked once from the
 * error code. On each resize the view measures itself with the orb included, and drops the orb if
 * the column is then too high.
 */
#include "screens/codes/camera_error_view.h"

#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

namespace {
constexpr int insetX = 24;   // clear of the frame's corner marks
constexpr int insetY = 20;
} // namespace

CameraErrorView::CameraErrorView(platform::ScannerErrorCode code, QWidget *parent) : QWidget(parent)
{
    // Only a refused permission gets its own wording and icon; every other code shares the general
    // ones.
    const bool denied = code == platform::ScannerErrorCode::permissionDenied;
    m_title = new StyledText(denied ? QStringLiteral("Camera access is off") : QStringLiteral("Camera unavailable"),
                             TextRole::titleMedium);
    m_text = new StyledText(denied ? QStringLiteral("Allow camera access in Settings to scan QR codes, or enter the setup "
                                                    "key by hand instead.")
                                   : QStringLiteral("The camera could not be started. You can still enter the setup key "
                                                    "by hand."),
                            TextRole::bodyMedium);
    m_title->setAlignment(Qt::AlignHCenter);
    m_text->setAlignment(Qt::AlignHCenter);

    // The holder carries the 16 pixel gap below the orb as its own margin, so hiding it removes
    // the gap as well.
    m_orb = new QWidget;
    auto *orbColumn = new QVBoxLayout(m_orb);
    orbColumn->setContentsMargins(0, 0, 0, 16);
    orbColumn->addWidget(new StatusOrb(denied ? AppIcon::noPhotography : AppIcon::videocamOff, &AppColors::warning, 84, 36),
                         0, Qt::AlignHCenter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(insetX, insetY, insetX, insetY);
    column->setSpacing(0);
    // The equal stretches here and at the end keep the column in the middle of spare height.
    column->addStretch();
    column->addWidget(m_orb);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_text);
    column->addStretch();
}

void CameraErrorView::resizeEvent(QResizeEvent *event)
{
    // The texts come first: in a square too small for all, the orb gives way.
    m_orb->setVisible(true);
    layout()->invalidate();   // measured with the orb back in
    if (layout()->totalHeightForWidth(width()) > height())
        m_orb->setVisible(false);
    QWidget::resizeEvent(event);
}

QString CameraErrorView::title() const
{
    return m_title->text();
}

QString CameraErrorView::text() const
{
    return m_text->text();
}

} // namespace quillmar
