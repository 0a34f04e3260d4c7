/*
 * Checks that the wrapper and Qt's own clipboard show the same text, whichever of them changed it.
 */
#include "platform/system_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

using quillmar::platform::SystemClipboard;

TEST(SystemClipboard, PutsPlainTextOnTheSystemClipboardAndReadsItBack)
{
    SystemClipboard clipboard;
    // Tags would be lost if this were taken as HTML.
    clipboard.setText(QStringLiteral("<b>123 456</b>"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<b>123 456</b>"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("<b>123 456</b>"));

    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(clipboard.text(), QString());
}
