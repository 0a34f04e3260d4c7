/*
 * Puts a column of tab rows beside a stack of screens and keeps the two in step. Clicks on a row
 * and the keyboard shortcuts both end in selectTab, which switches the screen, marks the row and
 * moves the focus if it was in the side bar. The shortcuts come from an event filter on the whole
 * application, so each key press is checked for its window and for anything lying over the shell
 * before it is taken.
 */
#include "screens/shell/main_shell.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_sheet.h"
#include "screens/shell/shell_tab_row.h"
#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/quillmar_logo.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar {

namespace {

// Indexed by tab, so the order must match that of the screens and of the number keys.
const ShellTabRow::Look tabLooks[MainShell::tabCount] = {
    {QStringLiteral("Home"), AppIcon::home, AppIcon::homeFilled, QStringLiteral("Ctrl+1")},
    {QStringLiteral("Activity"), AppIcon::history, AppIcon::historyFilled, QStringLiteral("Ctrl+2")},
    {QStringLiteral("Codes"), AppIcon::key, AppIcon::keyFilled, QStringLiteral("Ctrl+3")},
    {QStringLiteral("Settings"), AppIcon::settings, AppIcon::settingsFilled, QStringLiteral("Ctrl+4")},
};

QWidget *brand()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new QuillmarLogo(28));
    layout->addWidget(new StyledText(QStringLiteral("Quillmar"), TextStyle{.size = 16, .weight = 700}));
    layout->addStretch();
    return row;
}

} // namespace

MainShell::MainShell(ScreenContext &context, TabScreens screens, int initialTab, QWidget *parent)
    : QWidget(parent), m_context(context), m_tabs(new QStackedWidget)
{
    auto *sideBar = new QWidget;
    sideBar->setObjectName(QStringLiteral("shellSideBar"));
    sideBar->setFixedWidth(sideBarWidth);
    auto *column = new QVBoxLayout(sideBar);
    column->setContentsMargins(12, 22, 13, 16);   // 13 on the right keeps clear of the hairline
    column->setSpacing(4);
    column->addWidget(brand());
    column->addSpacing(22);
    for (int index = 0; index < tabCount; ++index) {
        auto *row = new ShellTabRow(tabLooks[index], context.timers(), [this, index] { selectTab(index); });
        m_rows[std::size_t(index)] = row;
        column->addWidget(row);
    }
    column->addStretch();

    // The stack takes ownership as each screen is added, and the order of adding sets the index
    // used by selectTab.
    for (auto &screen : screens)
        m_tabs->addWidget(screen.release());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sideBar);
    layout->addWidget(m_tabs, 1);

    // Clamped because the index goes straight into the row array: -1 becomes 0 and 9 becomes 3.
    selectTab(std::clamp(initialTab, 0, tabCount - 1));
    qApp->installEventFilter(this);
}

MainShell::~MainShell()
{
    qApp->removeEventFilter(this);
}

int MainShell::currentTab() const
{
    return m_tabs->currentIndex();
}

QWidget *MainShell::tabScreen(int index) const
{
    return m_tabs->widget(index);
}

void MainShell::selectTab(int index)
{
    m_tabs->setCurrentIndex(index);
    // The focus follows the selection along the side bar, with its ring or without, so that one
    // row alone is marked.
    const auto focused = std::find_if(m_rows.begin(), m_rows.end(), [](const ShellTabRow *row) { return row->hasFocus(); });
    for (int i = 0; i < tabCount; ++i)
        m_rows[std::size_t(i)]->setSelected(i == index);
    ShellTabRow *selected = m_rows[std::size_t(index)];
    // Focus that is not on a row is left alone. The two reasons carry over whether the ring was
    // showing: a row that showed it passes on a non-mouse reason, any other a mouse reason.
    if (focused != m_rows.end() && *focused != selected)
        selected->setFocus((*focused)->showsFocus() ? Qt::OtherFocusReason : Qt::MouseFocusReason);
}

bool MainShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int tab = tabForKey(watched, static_cast<const QKeyEvent &>(*event));
        if (tab >= 0) {
            selectTab(tab);
            // Consumes the press, so the focused widget does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Answers -1 for a key that is not to switch tabs, which lets the event continue on its normal
// way.
int MainShell::tabForKey(QObject *receiver, const QKeyEvent &key) const
{
    // Keys held down repeat: only the press itself switches.
    if (key.isAutoRepeat())
        return -1;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    // Ctrl is required, while Alt, Shift and the numeric keypad rule the key out.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier)))
        return -1;
    if (key.key() < Qt::Key_1 || key.key() > Qt::Key_4)
        return -1;
    // Only keys for the window the shell is in.
    const auto *target = qobject_cast<const QWidget *>(receiver);
    // An application-wide filter also sees the press delivered to the native window object; that
    // is not a QWidget, so the cast skips it and the press is judged at the widget. The cover
    // check comes last, after the cheaper tests.
    if (!target || target->window() != window() || coveredAbove())
        return -1;
    // Relies on the digit key codes being consecutive: Ctrl+3 gives 2, the Codes tab.
    return key.key() - Qt::Key_1;
}

bool MainShell::coveredAbove() const
{
    const Route *route = Route::of(this);
    // Having no route at all counts as covered, so the shortcuts work only in a shell placed on
    // the current route.
    if (!route || !route->isCurrent() || m_context.services().appLock().locked())
        return true;
    // The overlay host is looked for among the ancestors, since it wraps the shell instead of
    // being its child.
    for (const QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        if (const auto *overlay = qobject_cast<const PushOverlayHost *>(above); overlay && overlay->isShowing())
            return true;
    }
    return false;
}

void MainShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &c = AppColorsX::c(this);
    painter.fillRect(rect(), c.bg);
    const QRect sideBar(0, 0, sideBarWidth, height());
    painter.fillRect(sideBar, c.sidebar);
    // The hairline is the last pixel column inside the side bar, x = 171 of 172, so the screens
    // beside it lose no width.
    painter.fillRect(QRect(sideBarWidth - 1, 0, 1, height()), c.border);
}

} // namespace quillmar
