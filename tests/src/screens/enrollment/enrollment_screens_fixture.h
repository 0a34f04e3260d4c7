/*
 * Gives the enrollment tests a common base: the harness and its fake server, a start page under
 * the screen being tested, and helpers to read and operate that screen. A test calls start() when
 * it needs running services, shows a screen and then works through the helpers. They look only
 * under the page of the current route, so the same call finds other widgets once a screen or an
 * alert has opened on top. Finders return null when nothing matches, while the acting helpers
 * assert that their target is there.
 */
#pragma once

#include "../screen_harness.h"
#include "../../theme/manual_animation_clock.h"

#include "widgets/emphasis_text.h"
#include "screens/enrollment/muted_text_button.h"
#include "support/fake_device_endpoints.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::test {

// The whole module on fakes, with the organisation server's enrollment and sign-in endpoints,
// a start page as the navigator's first route, and ways to read and drive the top route.
class EnrollmentScreensTest : public ::testing::Test {
protected:
    // The organization that invite() uses by default. addBrokenDeployment() takes 3, so the two
    // stay apart.
    static constexpr qint64 org = 7;

    EnrollmentScreensTest()
    {
        auto start = std::make_unique<QWidget>();
        // Taken before the move, after which the navigator owns the page.
        startPage = start.get();
        harness.show(std::move(start));
    }

    // Objects closed with deleteLater() wait for an event loop that no longer runs when a test
    // ends. They are deleted here, in the destructor's body, while the harness and the other
    // members still exist.
    ~EnrollmentScreensTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Starts the services; without a push channel when `pushChannel` is false.
    void start(bool pushChannel = true)
    {
        // Has to be set before the services start, as they ask for the channel then.
        if (!pushChannel)
            harness.wnsHost.channelReply = FakeWnsHost::channelFailure(QStringLiteral("channel_failed"));
        harness.start();
        if (pushChannel) {
            // Holds the test until push is ready; without a channel there is nothing to wait for.
            ASSERT_TRUE(waitUntil([&] { return harness.services->push().wnsReady(); }));
        }
    }

    // A usable invite for the fake server.
    InvitePayload invite(const QString &token, FakeDeviceEndpoints::Invite known = {}, qint64 orgId = org)
    {
        // The argument wins over an orgId inside `known`, so the server's invite and the payload
        // name the same organization. `{.orgId = 9}` with no third argument still becomes 7.
        known.orgId = orgId;
        endpoints.addInvite(token, known);
        InvitePayload payload;
        payload.token = token;
        payload.orgId = orgId;
        payload.kind = EnrollmentKind::platform;
        payload.baseUrl = harness.server.baseUrl();
        return payload;
    }

    // A deployment on another server whose device key fails every call from now on, as a
    // broken key store would: refreshing the accounts then fails on this computer.
    Deployment addBrokenDeployment()
    {
        DeploymentRegistry &registry = harness.services->registry();
        const QString id = DeploymentRegistry::newDeploymentId();
        const DevicePublicKey key = runTask(registry.ensureKeys(id));
        InvitePayload elsewhere;
        elsewhere.token = QStringLiteral("earlier");
        elsewhere.orgId = 3;
        elsewhere.kind = EnrollmentKind::platform;
        elsewhere.baseUrl = QStringLiteral("https://elsewhere.example.com");
        elsewhere.orgName = QStringLiteral("Elsewhere");
        const Deployment stored = runTask(registry.upsert(key, id, QStringLiteral("Desk"), elsewhere.toDeployment(id)));
        // Set last, because making the keys and storing the deployment must still succeed. Only
        // this deployment's `api` key is affected; others go on working.
        harness.keyHost.aliasFailures.insert(deviceKeyAlias(id, DeviceKeyKind::api),
                                             engine::MethodError{QStringLiteral("sign_failed"),
                                                                 QStringLiteral("the key store is busy"), {}});
        return stored;
    }

    QWidget *top() const { return harness.navigator->currentRoute()->page(); }

    template<typename Screen>
    Screen *topAs() const
    {
        return qobject_cast<Screen *>(top());
    }

    template<typename Screen>
    bool waitForTop()
    {
        // Reads the top route again at each try, so it also works when the present screen is
        // replaced during the wait.
        return waitUntil([&] { return topAs<Screen>() != nullptr; });
    }

    // The shown texts of the top route, in the order of the widget tree.
    QStringList texts() const
    {
        QStringList shown;
        // The kinds have no common way to ask for their text, so each is tried in turn. Other
        // widgets add nothing themselves, but findChildren() also descends into them, so texts
        // nested inside still count.
        for (QWidget *widget : top()->findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            if (auto *text = qobject_cast<StyledText *>(widget))
                shown.append(text->text());
            else if (auto *button = qobject_cast<QButton *>(widget))
                shown.append(button->label());
            else if (auto *link = qobject_cast<TextLink *>(widget))
                shown.append(link->label());
            else if (auto *muted = qobject_cast<MutedTextButton *>(widget))
                shown.append(muted->label());
            else if (auto *emphasis = qobject_cast<EmphasisText *>(widget))
                shown.append(emphasis->text());
        }
        return shown;
    }

    bool shows(const QString &text) const { return texts().contains(text); }

    // The visible banner texts of the top route, top to bottom.
    QStringList banners() const
    {
        QList<InfoBanner *> shown;
        for (InfoBanner *banner : top()->findChildren<InfoBanner *>()) {
            if (banner->isVisible())
                shown.append(banner);
        }
        // findChildren() follows the widget tree, not the place on screen. Banners may have
        // different parents, so their tops are compared in the page's coordinates.
        std::sort(shown.begin(), shown.end(), [&](InfoBanner *a, InfoBanner *b) {
            return a->mapTo(top(), QPoint()).y() < b->mapTo(top(), QPoint()).y();
        });
        QStringList out;
        for (InfoBanner *banner : shown)
            out.append(banner->text());
        return out;
    }

    // Returns the first visible match. `root` narrows the search to one part of the page.
    template<typename Control>
    Control *control(const QString &label, QWidget *root = nullptr) const
    {
        for (Control *candidate : (root ? root : top())->template findChildren<Control *>()) {
            if (candidate->isVisible() && candidate->label() == label)
                return candidate;
        }
        return nullptr;
    }

    QButton *button(const QString &label) const { return control<QButton>(label); }

    LabelledField *field(const QString &label) const
    {
        for (LabelledField *candidate : top()->findChildren<LabelledField *>()) {
            // Goes by the editor's accessible name and, unlike control(), does not ask whether the
            // field is visible.
            if (candidate->editor()->accessibleName() == label)
                return candidate;
        }
        return nullptr;
    }

    void press(const QString &label)
    {
        QButton *found = button(label);
        ASSERT_NE(found, nullptr) << label.toStdString();
        // Stops at a button without an action and names it, so the test does not fail later on
        // something that looks unrelated.
        ASSERT_TRUE(found->hasAction()) << label.toStdString() << " is disabled";
        click(found);
    }

    static void type(LabelledField *into, const QString &text)
    {
        ASSERT_NE(into, nullptr);
        // A field has either a one-line or a multi-line editor, and a null lineEdit() means the
        // latter. The old text is cleared first, and the new one goes in key by key, so the screen
        // reacts to each character as it would to a person.
        if (into->lineEdit()) {
            into->lineEdit()->clear();
            QTest::keyClicks(into->lineEdit(), text);
        } else {
            into->textEdit()->clear();
            QTest::keyClicks(into->textEdit(), text);
        }
        QCoreApplication::processEvents();
    }

    // Answers the plain-http alert on top.
    void answerAlert(const QString &choice)
    {
        // The alert may open only after the press that led to it has returned, so its button is
        // waited for.
        ASSERT_TRUE(waitUntil([&] { return control<QButton>(choice) != nullptr; }));
        click(control<QButton>(choice));
    }

    // Lets the animations finish, then pictures the window in both themes.
    void shoot(const QString &name)
    {
        // The animations run on a manual clock and stand still until it is advanced; without this
        // the picture would show them half done.
        animations.advanceBy(1000);
        harness.shoot(name);
    }

    // Members are destroyed in reverse order: the endpoints go first, as they use the harness's
    // server, and the clock goes last, so it outlives the widgets.
    ManualAnimationClock animations;
    ScreenHarness harness;
    FakeDeviceEndpoints endpoints{harness.server};
    QWidget *startPage = nullptr;
};

} // namespace quillmar::test
