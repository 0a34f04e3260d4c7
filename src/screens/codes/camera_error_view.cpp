#include "screens/codes/camera_error_view.h"

#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

namespace {
constexpr int textWidth = 300;
} // namespace

CameraErrorView::CameraErrorView(platform::ScannerErrorCode code, QWidget *parent) : QWidget(parent)
{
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

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(new StatusOrb(denied ? AppIcon::noPhotography : AppIcon::videocamOff, &AppColors::warning, 84, 36),
                      0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_text);
    column->addStretch();
}

void CameraErrorView::resizeEvent(QResizeEvent *event)
{
    // The texts wrap within 300 in the middle.
    const int side = qMax(32, (width() - textWidth) / 2);
    layout()->setContentsMargins(side, 32, side, 32);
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
