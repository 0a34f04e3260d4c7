/*
 * Explains a store that could not be read and offers one way on, chosen by the kind of problem.
 * The constructor builds the whole page from the StoreCheck it is given and picks texts, icon and
 * main button by whether the store is damaged. The damaged case goes through startFresh(), which
 * has the files kept aside and then joins the other case in startAgain(). That method starts the
 * services again and puts a new splash screen in this screen's place, which closes the circle if
 * the problem is still there.
 */
#include "screens/onboarding/store_notice_screen.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/lock/centred_column.h"
#include "screens/onboarding/splash_screen.h"
#include "screens/screens_log.h"
#include "widgets/app_background.h"
#include "widgets/info_banner.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QDir>
#include <QVBoxLayout>

namespace quillmar {

namespace {

StyledText *centredText(const QString &text, const TextStyle &style)
{
    auto *label = new StyledText(text, style);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

StoreNoticeScreen::StoreNoticeScreen(ScreenContext &context, platform::StoreCheck problem, QWidget *parent)
    : QWidget(parent), m_context(context), m_problem(std::move(problem))
{
    // Read from the member, since the parameter has been moved from. Any condition other than
    // damaged gets the wording about access rights and the "Try again" button.
    const bool damaged = m_problem.condition == platform::StoreCondition::damaged;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StatusOrb(damaged ? AppIcon::errorOutline : AppIcon::lock,
                                    damaged ? &AppColors::danger : &AppColors::warning, 88, 42),
                      0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(centredText(damaged ? QStringLiteral("Your saved data can't be read")
                                          : QStringLiteral("Quillmar can't open your saved data"),
                                  TextStyle::of(TextRole::titleLarge)));
    column->addSpacing(10);
    const TextStyle body = TextStyle::of(TextRole::bodyMedium).withColour(&AppColors::text2);
    column->addWidget(centredText(
        damaged ? QStringLiteral("The file that holds your organizations, PIN and one-time codes is damaged, or the "
                                 "key that opens it is missing or damaged:")
                : QStringLiteral("Your organizations, PIN and one-time codes are kept in a file that your user account "
                                 "isn't allowed to read:"),
        body));
    column->addSpacing(10);
    TextStyle path = TextStyle::of(TextRole::bodySmall);
    path.family = AppFonts::mono;
    // One line for each file, in the platform's own notation: on Windows "C:/data/a" is shown as
    // "C:\data\a". std::as_const keeps the loop from detaching a shared Qt container.
    for (const QString &file : std::as_const(m_problem.files))
        column->addWidget(centredText(QDir::toNativeSeparators(file), path));
    column->addSpacing(10);
    column->addWidget(centredText(
        damaged ? QStringLiteral("Nothing has been changed. If you start fresh, Quillmar keeps these files in the same "
                                 "folder, with \u201c.damaged\u201d and the date added to their names, and starts as on a "
                                 "new computer: you'll add your organizations and codes again.")
                : QStringLiteral("Nothing has been changed. Make sure the file is yours and you may read it, then "
                                 "try again."),
        body));
    column->addSpacing(20);
    // Built in both cases, but only startFresh() shows it, and only the damaged case has a button
    // that calls that.
    m_moveFailure = new InfoBanner(QStringLiteral("Quillmar couldn't move the damaged files aside, so nothing was "
                                                  "changed. Make sure you may change files in that folder, then "
                                                  "start fresh again."),
                                   AppIcon::errorOutline);
    m_moveFailure->hide();
    column->addWidget(m_moveFailure);
    column->addSpacing(12);
    if (damaged)
        column->addWidget(new QButton(QStringLiteral("Start fresh"), [this] { startFresh(); }));
    else
        column->addWidget(new QButton(QStringLiteral("Try again"), [this] { startAgain(); }));
    column->addSpacing(8);
    // Closes the top-level window this screen sits in, so the window's own close handling applies.
    column->addWidget(new QButton(QStringLiteral("Quit"), [this] { window()->close(); },
                                  {.variant = QButtonVariant::ghost, .compact = true}));

    auto *page = new QWidget;
    auto *frame = new QVBoxLayout(page);
    frame->setContentsMargins(24, 24, 24, 24);
    frame->setSpacing(0);
    // This stretch and its equal below the column keep the content in the middle of the height.
    frame->addStretch(1);
    frame->addWidget(centredColumn(content));
    frame->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(page, this));
}

void StoreNoticeScreen::startFresh()
{
    // Failure arrives as an exception. It is caught here so that it doesn't travel on through the
    // button's click handling, and the return keeps the services from starting again while the
    // damaged files are still in place. The screen stays, so the person can press the button
    // again.
    try {
        m_context.services().keepDamagedStoreAside();
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "keeping the damaged store aside failed:" << error.what();
        m_moveFailure->show();
        return;
    }
    startAgain();
}

void StoreNoticeScreen::startAgain()
{
    Route *own = Route::of(this);
    Navigator *navigator = own ? own->navigator() : nullptr;
    // Checked before the services are touched: without a navigator there would be no splash to
    // wait for the new start.
    if (!navigator)
        return;
    // Comes before the new splash is made, so that the splash's checks, the first of them after
    // 120 ms, see the services as this call leaves them.
    m_context.startAgain();
    // A fresh splash waits for the start and goes on from there, to this notice again if need be.
    navigator->replace(own, std::make_unique<Route>(std::make_unique<SplashScreen>(m_context)));
}

} // namespace quillmar
