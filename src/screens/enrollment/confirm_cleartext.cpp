/*
 * Shows an alert naming the host and hands the chosen button's value back to the awaiting caller.
 */
#include "screens/enrollment/confirm_cleartext.h"

#include "widgets/outside_text.h"
#include "widgets/app_alert.h"

namespace quillmar {

// The host is taken by value, so the coroutine owns its copy for as long as the alert is open.
QCoro::Task<bool> confirmCleartext(QWidget *context, QString host)
{
    const QString body = withoutBidiControls(host)
        + QStringLiteral(" is an internal server that does not use https. Your sign-in will cross your company "
                         "network unencrypted.\n\nOnly continue if you are on your company network or VPN and this "
                         "is the address your administrator gave you.");
    auto asking = showAppAlert(context, QStringLiteral("Not a secure connection"), body,
                               {{QStringLiteral("Cancel"), false}, {QStringLiteral("Continue"), true}});
    co_return co_await std::move(asking);
}

} // namespace quillmar
