#pragma once

#include "../accounts/accounts_fixture.h"

#include "screens/settings/settings_screen.h"
#include "widgets/q_switch.h"
#include "widgets/setting_row.h"
#include "widgets/styled_text.h"

#include <QScrollArea>
#include <QScrollBar>

namespace quillmar::test {

// The settings screen over a first route, on the accounts fixture's stored deployments.
struct SettingsFixture : AccountsFixture {
    SettingsScreen *open()
    {
        h.start();
        EXPECT_TRUE(waitUntil([&] { return h.services->push().wnsReady() || !h.wnsHost.supported; }));
        h.show(std::make_unique<QWidget>());   // the root below the shell
        screen = h.show(std::make_unique<SettingsScreen>(*h.context));
        return screen;
    }

    // Clicks in the middle of a widget, as a person does.

    // The alert or sheet on top, once it is there.
    bool waitForRoutes(qsizetype count) const
    {
        return waitUntil([&] { return h.navigator->routes().size() == count; });
    }

    // The title of the alert on top, or empty.
    QString topText(const QString &startsWith) const
    {
        for (StyledText *text : h.navigator->currentRoute()->page()->findChildren<StyledText *>()) {
            if (text->text().startsWith(startsWith))
                return text->text();
        }
        return {};
    }

    void answer(const QString &label)
    {
        QButton *chosen = button(label);
        ASSERT_NE(chosen, nullptr) << label.toStdString();
        click(chosen);
    }

    // Scrolls the screen so that `widget` is in view, for the pictures.
    void scrollTo(QWidget *widget) const
    {
        screen->findChild<QScrollArea *>()->ensureWidgetVisible(widget, 0, 0);
        QCoreApplication::processEvents();
    }

    SettingsScreen *screen = nullptr;
};

} // namespace quillmar::test
