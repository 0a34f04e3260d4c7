/*
 * Shows the end of an enrollment and leads on to the main shell. The screen draws its own
 * full-window background and adjusts its margins on resize so that its column lines up with the
 * other screens. Once shown, it blocks going back, which leaves goToDashboard() as the way on. The
 * account refresh is a separate coroutine for the code that stored the enrollment.
 */
#include "screens/enrollment/enrolled_screen.h"

#include "app/screen_context.h"
#include "models/accounts_model.h"
#include "screens/screens_log.h"
#include "widgets/emphasis_text.h"
#include "screens/enrollment/screen_frame.h"
#include "theme/theme_scope.h"
#include "widgets/app_background.h"
#include "widgets/info_banner.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar {

// A std::exception from the refresh ends here as a log line, so the awaiting code carries on as it
// would after a successful refresh.
QCoro::Task<> refreshAfterEnrolling(AccountsModel &accounts)
{
    try {
        auto refreshing = accounts.refresh();
        co_await std::move(refreshing);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "refreshing the accounts after an enrollment failed:" << error.what();
    }
}

void goToDashboard(QWidget *from)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        return;
    const auto &makeShell = ScreenContext::of(from).mainShellFactory();
    // Both an unset factory and a factory that returns null end up as a null shell, and so take
    // the fallback to the first route below.
    std::unique_ptr<QWidget> shell = makeShell ? makeShell(0) : nullptr;
    if (!shell) {
        navigator->popUntilFirst();
        return;
    }
    // Removing all the routes also removes the one that holds the calling widget, so nothing may
    // use it after this call.
    navigator->pushAndRemoveAll(std::make_unique<Route>(std::move(shell)));
}

EnrolledScreen::EnrolledScreen(ScreenContext &, QString orgLabel, bool pushReady, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ScreenFrame::sideMargin, 24, ScreenFrame::sideMargin, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new StatusOrb(AppIcon::check, &AppColors::success, 96, 48), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *headline = new StyledText(QStringLiteral("Device enrolled"), TextRole::headlineSmall);
    headline->setAlignment(Qt::AlignHCenter);
    column->addWidget(headline);
    column->addSpacing(10);
    // The organisation label is passed as a separate middle part so that it alone is emphasised
    // within the sentence.
    auto *sentence = new EmphasisText(QStringLiteral("Push MFA is now active for "), orgLabel,
                                      QStringLiteral(". You'll get a request the next time you sign in."),
                                      TextStyle::of(TextRole::bodyMedium).withColour(&AppColors::text2));
    sentence->setObjectName(QStringLiteral("enrolledText"));
    column->addWidget(centredNarrow(sentence, 300));
    // Being enrolled does not depend on notifications: the headline stays the same and only this
    // warning is added.
    if (!pushReady) {
        column->addSpacing(24);
        column->addWidget(new InfoBanner(QStringLiteral("Notifications are turned off for Quillmar, so requests will "
                                                        "not reach you. Turn them on in your device settings."),
                                         AppIcon::notificationsOff));
    }
    column->addStretch(1);
    column->addWidget(new QButton(QStringLiteral("Go to dashboard"), [this] { goToDashboard(this); }));
}

// Its own background fills the window; its column is the other screens' one, no wider than
// theirs and in the same place.
void EnrolledScreen::resizeEvent(QResizeEvent *event)
{
    // Half of the width beyond contentLimit goes to each side: a window 200 wider than the limit
    // gets 100 more on the left and on the right. At or below the limit, max() keeps the plain
    // side margin instead of letting it shrink.
    const int side = ScreenFrame::sideMargin + std::max(0, (width() - AppBackground::contentLimit) / 2);
    layout()->setContentsMargins(side, 24, side, 24);
    QWidget::resizeEvent(event);
}

void EnrolledScreen::showEvent(QShowEvent *event)
{
    // The guard is set on showing rather than in the constructor, because the screen is built
    // before a route holds it. Showing it again just sets an equal guard.
    QWidget::showEvent(event);
    // What lies below is used up (an invite already redeemed, a finished sign-in): Escape and the
    // back button lead nowhere, and "Go to dashboard" is the way on.
    if (Route *route = Route::of(this))
        route->setPopGuard([] { return false; });
}

void EnrolledScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &c = AppColorsX::c(this);
    // The opaque base comes first because the glow painted over it is translucent around its
    // centre.
    painter.fillRect(rect(), c.bg);
    // Centre (0, -0.32) in alignment coordinates; the radius is a fraction of the shorter side.
    const QPointF centre(width() / 2.0, height() / 2.0 * (1 - 0.32));
    // In a 400 by 600 window the centre is at (200, 204) and the radius is 360, so the glow has
    // faded out 244.8 from the centre, at the 0.68 stop.
    const qreal radius = 0.9 * std::min(width(), height());
    QRadialGradient glow(centre, radius);
    QColor tint = c.success;
    tint.setAlphaF(0.14f);
    glow.setColorAt(0, tint);
    // From this stop outwards the gradient equals the background colour, so no edge shows where
    // the glow ends.
    glow.setColorAt(0.68, c.bg);
    glow.setColorAt(1, c.bg);
    painter.fillRect(rect(), glow);
}

} // namespace quillmar
