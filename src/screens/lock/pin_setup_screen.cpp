/*
 * Places the PIN set-up flow in the middle of a full page and decides whether the page can be
 * left. The constructor builds the layout; the guard against leaving waits until the page is
 * shown.
 */
#include "screens/lock/pin_setup_screen.h"

#include "screens/lock/centred_column.h"
#include "widgets/app_background.h"
#include "widgets/back_link.h"
#include "widgets/navigator.h"

#include <QVBoxLayout>

namespace quillmar {

PinSetupScreen::PinSetupScreen(ScreenContext &context, PinSetupOptions options, bool canCancel, QWidget *parent)
    : QWidget(parent), m_canCancel(canCancel)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);
    if (canCancel) {
        auto *back = new BackLink(QStringLiteral("Back"), content);
        back->setAccessibleName(QStringLiteral("Back"));
        column->addWidget(back, 0, Qt::AlignLeft);
    }
    // Equal stretches above and below the flow keep it centred in the height left under the back
    // link.
    column->addStretch(1);
    m_flow = new PinSetupFlow(context, std::move(options), content);
    column->addWidget(centredColumn(m_flow));
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(content, this));
    setFocusProxy(m_flow);
}

void PinSetupScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The route is looked up here because the page isn't in one yet while it is being constructed.
    if (Route *route = Route::of(this); route && !m_canCancel)
        route->setPopGuard([] { return false; });
    // Follows the focus proxies from flow to pad to boxes.
    m_flow->setFocus(Qt::OtherFocusReason);
}

} // namespace quillmar
