/*
 * Checks that a widget in a pushed page, and one in a sheet opened from that page, both find the
 * harness's context, while a widget outside the harness's root finds none.
 */
#include "screen_harness.h"

#include "widgets/app_sheet.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(ScreenContextTest, IsFoundFromAPageAndASheetButNotOutsideItsHost)
{
    test::ScreenHarness harness;
    auto page = std::make_unique<QWidget>();
    QWidget *inner = new QWidget(page.get());
    harness.show(std::move(page));
    auto sheet = std::make_unique<QWidget>();
    QWidget *inSheet = sheet.get();
    showAppSheet(inner, std::move(sheet));

    EXPECT_EQ(ScreenContext::find(inner), harness.context);
    EXPECT_EQ(ScreenContext::find(inSheet), harness.context);
    EXPECT_EQ(&ScreenContext::of(inner).accounts(), &harness.services->accounts());
    QWidget outside;
    EXPECT_EQ(ScreenContext::find(&outside), nullptr);
}
