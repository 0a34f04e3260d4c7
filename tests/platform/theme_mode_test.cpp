/*
 * Checks which background colour is chosen from the stored theme setting and, for "system", from
 * the desktop's palette. Each case fills a fresh fake preference store, sets the application's
 * palette and compares the colour that comes back.
 */
#include "platform/theme_mode.h"

#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

namespace {

using quillmar::platform::storedThemeBackground;

constexpr QRgb kDark = 0xFF0A0B0E;
constexpr QRgb kLight = 0xFFF2F4F8;

// Window and its text swap between light and dark together, so the palette reads the same way by
// either colour or by their contrast.
QPalette desktopPalette(bool dark)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x10, 0x10, 0x10));
    return palette;
}

// What the window shows before the module loads comes from the same setting the module reads.
TEST(StoredTheme, GivesTheBackgroundOfTheThemeTheSettingShows)
{
    const QPalette desktop = QGuiApplication::palette();
    // Where the setting should win, the desktop often disagrees: "light" is tried on a dark
    // desktop. The unreadable case stores "light" on a light desktop, so its dark result can come
    // only from the fallback.
    const struct {
        const char *name;
        std::optional<QString> stored;
        bool desktopDark;
        bool unreadable;
        QRgb background;
    } cases[] = {
        {"nothing stored", std::nullopt, false, false, kDark},
        {"light", QStringLiteral("light"), true, false, kLight},
        {"dark", QStringLiteral("dark"), false, false, kDark},
        {"a name of no theme", QStringLiteral("Light"), false, false, kDark},
        {"system on a light desktop", QStringLiteral("system"), false, false, kLight},
        {"system on a dark desktop", QStringLiteral("system"), true, false, kDark},
        {"unreadable", QStringLiteral("light"), false, true, kDark},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        quillmar::test::FakePreferences preferences;
        if (c.stored)
            preferences.setString(QStringLiteral("theme_mode_v1"), *c.stored);
        preferences.failReads = c.unreadable;
        QGuiApplication::setPalette(desktopPalette(c.desktopDark));
        EXPECT_EQ(storedThemeBackground(preferences), c.background);
    }
    // The palette belongs to the whole application, so later tests need it restored.
    QGuiApplication::setPalette(desktop);
}

} // namespace
