/*
 * Shows what an invite would enroll this device into and asks the person to confirm. Values come
 * from the fetched details first, then from the invite, then from a fixed fallback, and direction
 * controls are removed from these outside texts before they are shown. The server's host is taken
 * from the invite's own base URL. Confirming pushes the registering screen with the same invite
 * and details, while declining returns to the first route.
 */
#include "screens/enrollment/invite_confirm_view.h"

#include "app/screen_context.h"
#include "enrollment/server_address.h"
#include "screens/enrollment/muted_text_button.h"
#include "screens/enrollment/registering_screen.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "theme/theme_scope.h"
#include "widgets/detail_row.h"
#include "widgets/icon_view.h"
#include "widgets/info_banner.h"
#include "widgets/monogram.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/styled_text.h"
#include "widgets/thin_scroll_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace quillmar {
namespace {

// Treats blank text as absent so that the next fallback gets its turn: "  " gives nullopt. Text
// that passes is returned as it came, with any outer spaces.
std::optional<QString> given(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

// A 1-pixel line in the `border` colour.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    // The temporary painter is destroyed at the end of the statement, so painting has finished
    // before the event handler returns.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppColorsX::c(this).border); }
};

} // namespace

// If the details hold a blank name and the invite says "Acme", the result is "Acme"; with both
// missing it is "your organization".
QString InviteConfirmView::orgNameOf(const InvitePayload &invite, const EnrollmentDetails &details)
{
    return withoutBidiControls(given(details.orgName).value_or(given(invite.orgName).value_or(QStringLiteral("your organization"))));
}

QString InviteConfirmView::monogramLetter(const QString &name)
{
    // Works on whole code points, since taking the first QChar would cut a character outside the
    // basic plane, such as an emoji, in half. " acme" gives "A", and a blank name gives "?".
    const QList<uint> points = name.trimmed().toUcs4();
    if (points.isEmpty())
        return QStringLiteral("?");
    const char32_t first = points.first();
    return QString::fromUcs4(&first, 1).toUpper();
}

InviteConfirmView::InviteConfirmView(const InvitePayload &invite, const EnrollmentDetails &details, QWidget *parent)
    : QWidget(parent), m_invite(invite), m_details(details)
{
    // An invite without a base URL gives an empty address, and so an empty host in the texts
    // below.
    const QString baseUrl = invite.baseUrl.value_or(QString());
    const QString host = withoutBidiControls(QUrl(baseUrl).host());
    const QString name = orgNameOf(invite, details);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    area->setWidget(content);
    styleScrollArea(*area);
    outer->addWidget(area);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ScreenFrame::sideMargin, 12, ScreenFrame::sideMargin, 24);
    column->setSpacing(0);

    auto *eyebrow = new StyledText(QStringLiteral("DEVICE ENROLLMENT"),
                                   TextStyle{.size = 11, .weight = 700, .letterSpacing = 1.76, .colour = &AppColors::accent});
    column->addWidget(eyebrow);
    column->addSpacing(8);
    column->addWidget(new StyledText(QStringLiteral("You've been invited"), TextRole::headlineSmall));
    column->addSpacing(20);

    auto *cardBody = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto *org = new QHBoxLayout;
    org->setSpacing(14);
    auto *monogram = new Monogram(monogramLetter(name), 46, 12,
                                  {.gradient = &AppColors::accentGradientDiagonal, .fontSize = 16});
    monogram->setFixedSize(46, 46);
    org->addWidget(monogram);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameText = new StyledText(name, TextRole::titleMedium);
    nameText->setObjectName(QStringLiteral("orgName"));
    nameText->setMaxLines(1);
    names->addWidget(nameText);
    // This line prefers the host given in the details and falls back to the invite's own, so it
    // can differ from the "Server" row below.
    auto *hostText = new StyledText(withoutBidiControls(given(details.orgHost).value_or(host)), TextRole::bodySmall);
    hostText->setObjectName(QStringLiteral("orgHost"));
    hostText->setColour(&AppColors::text3);
    hostText->setMaxLines(1);
    names->addWidget(hostText);
    org->addLayout(names, 1);
    cardColumn->addLayout(org);
    cardColumn->addSpacing(16);
    cardColumn->addWidget(new Hairline);
    cardColumn->addSpacing(4);
    // The row is shown even when neither source has an address; a dash then fills it.
    const QString email = withoutBidiControls(given(details.email).value_or(given(invite.email).value_or(QStringLiteral("—"))));
    cardColumn->addWidget(new DetailRow(QStringLiteral("User"), {.value = email}));
    // Unlike the user row, this one is left out altogether when the role is missing or blank.
    if (const auto role = given(details.role))
        cardColumn->addWidget(new DetailRow(details.roleLabel(), {.value = withoutBidiControls(*role)}));
    // Uses the host from the base URL and not the one in the details, so the row, the cleartext
    // banner and the closing question all name the same server.
    cardColumn->addWidget(new DetailRow(QStringLiteral("Server"), {.value = host}));
    column->addWidget(new QCard(cardBody, {.padding = QMargins(18, 18, 18, 8), .radius = 20}));
    column->addSpacing(14);

    // Tests the full base URL, because the host alone no longer shows which scheme is used.
    if (ServerAddress::isCleartext(baseUrl)) {
        column->addWidget(new InfoBanner(
            host + QStringLiteral(" is an internal server without https. Continue only on your company network or VPN."),
            AppIcon::lockOpen));
        column->addSpacing(10);
    }
    column->addWidget(new InfoBanner(
        QStringLiteral("A hardware key pair will be generated and bound to this device. It cannot be exported."),
        AppIcon::shield));
    column->addSpacing(14);

    auto *recognise = new QHBoxLayout;
    recognise->setSpacing(6);
    recognise->addWidget(new IconView(AppIcon::lock, 13, &AppColors::text3), 0, Qt::AlignTop);
    auto *recogniseText = new StyledText(
        QStringLiteral("Only continue if you recognise ") + host + QStringLiteral(" as your organization's server."),
        TextRole::bodySmall);
    recogniseText->setColour(&AppColors::text3);
    recognise->addWidget(recogniseText, 1);
    column->addLayout(recognise);

    // In a tall window the stretch moves the buttons to the bottom; in a short one the fixed 24
    // still separates them from the text and the column scrolls.
    column->addStretch(1);
    column->addSpacing(24);
    column->addWidget(new QButton(QStringLiteral("Enroll this device"), [this] { enroll(); }));
    column->addSpacing(6);
    column->addWidget(new MutedTextButton(QStringLiteral("Not you?"), [this] { popToFirstRoute(this); }));
}

// Pushes rather than replaces, so this view stays below the registering screen. Outside a
// navigator the press does nothing.
void InviteConfirmView::enroll()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    navigator->push(std::make_unique<RegisteringScreen>(ScreenContext::of(this), m_invite, m_details));
}

} // namespace quillmar
