/*
 * Checks how window visibility and application focus combine into one lifecycle state. The first
 * test feeds scripted events straight to the state machine, with no window involved. The second
 * drives a real QWindow and watches the states announced through WindowLifecycle's signal. In
 * both, a state is announced only when it differs from the one before.
 */
#include "platform/window_lifecycle.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>
#include <variant>

using quillmar::platform::AppLifecycleState;
using quillmar::platform::LifecycleStateMachine;
using quillmar::platform::WindowLifecycle;
using quillmar::test::waitUntil;

namespace {

// Carries no data; it lets the window's destruction sit in the same event list as visibility and
// focus changes.
struct WindowDestroyed {};
using Event = std::variant<QWindow::Visibility, Qt::ApplicationState, WindowDestroyed>;

// An empty announced means the event must leave the state as it was.
struct Step {
    Event event;
    std::optional<AppLifecycleState> announced;
};

// Picks the machine's method by the type the variant holds; what is neither visibility nor
// application state can only be WindowDestroyed.
std::optional<AppLifecycleState> apply(LifecycleStateMachine &machine, const Event &event)
{
    if (const auto *visibility = std::get_if<QWindow::Visibility>(&event))
        return machine.visibilityChanged(*visibility);
    if (const auto *state = std::get_if<Qt::ApplicationState>(&event))
        return machine.applicationStateChanged(*state);
    return machine.windowDestroyed();
}

} // namespace

// Focus is remembered even while it announces nothing. In the fourth story, Inactive and then
// Active arrive while the window is minimised and both give nullopt, yet restoring the window goes
// straight to resumed, without passing through inactive. After detached, no event changes the
// state again.
TEST(LifecycleStateMachine, OnlyAHiddenOrMinimisedWindowIsTheBackground)
{
    using enum AppLifecycleState;
    const struct {
        const char *story;
        std::vector<Step> steps;
    } stories[] = {
        {"shown, then focused",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}}},
        {"another program takes the focus and gives it back: never the background",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}, {Qt::ApplicationInactive, inactive},
          {Qt::ApplicationActive, resumed}}},
        {"minimised: the focus goes first, then the window",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}, {Qt::ApplicationInactive, inactive},
          {QWindow::Minimized, hidden}, {QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}}},
        {"minimised while still active, the focus going after it",
         {{QWindow::Maximized, inactive}, {Qt::ApplicationActive, resumed}, {QWindow::Minimized, hidden},
          {Qt::ApplicationInactive, std::nullopt}, {Qt::ApplicationActive, std::nullopt},
          {QWindow::Maximized, resumed}}},
        {"resized and made full screen: no change",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}, {QWindow::Maximized, std::nullopt},
          {QWindow::FullScreen, std::nullopt}}},
        {"hidden",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}, {QWindow::Hidden, hidden}}},
        {"the application suspended by the system while shown",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationSuspended, hidden}, {Qt::ApplicationActive, resumed}}},
        {"destroyed: detached for good",
         {{QWindow::Windowed, inactive}, {Qt::ApplicationActive, resumed}, {WindowDestroyed{}, detached},
          {QWindow::Windowed, std::nullopt}, {Qt::ApplicationActive, std::nullopt}}},
    };
    for (const auto &story : stories) {
        SCOPED_TRACE(story.story);
        // Each story starts from a new machine, because detached is final and would spoil the next
        // one.
        LifecycleStateMachine machine(QWindow::Hidden, Qt::ApplicationInactive);
        EXPECT_EQ(machine.state(), hidden);
        for (std::size_t i = 0; i < story.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const auto before = machine.state();
            EXPECT_EQ(apply(machine, story.steps[i].event), story.steps[i].announced);
            // With nothing announced, the state must equal the one held before the event.
            EXPECT_EQ(machine.state(), story.steps[i].announced.value_or(before));
        }
    }
}

TEST(WindowLifecycle, FollowsTheWindowItWatches)
{
    // Held by pointer so the window can be destroyed while lifecycle lives on.
    auto window = std::make_unique<QWindow>();
    WindowLifecycle lifecycle(window.get());
    std::vector<AppLifecycleState> announced;
    QObject::connect(&lifecycle, &WindowLifecycle::stateChanged,
                     [&](AppLifecycleState state) { announced.push_back(state); });
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::hidden);

    window->show();
    window->requestActivate();
    // Showing and activation go through the windowing system and arrive later as events, so the
    // test runs the loop until the state follows.
    ASSERT_TRUE(waitUntil([&] { return lifecycle.state() == AppLifecycleState::resumed; }));

    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return lifecycle.state() == AppLifecycleState::hidden; }));

    window->showNormal();
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return lifecycle.state() == AppLifecycleState::resumed; }));

    window.reset();
    // No waiting here: the state must already be detached when the window's destructor returns.
    EXPECT_EQ(lifecycle.state(), AppLifecycleState::detached);
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), AppLifecycleState::detached);
    // Each announcement is a change.
    EXPECT_EQ(std::adjacent_find(announced.begin(), announced.end()), announced.end());
}
