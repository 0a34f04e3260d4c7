#pragma once

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace quillmar {

class InfoBanner;
class LabelledField;
class QButton;
class ScreenContext;
class Spinner;

// Adds an organisation through its own sign-in page in the browser: opens the page, waits for
// the browser to come back with a sign-in callback, and carries on in the e-mail sign-in screen.
class OrgSignInScreen : public QWidget {
    Q_OBJECT

public:
    OrgSignInScreen(ScreenContext &context, std::optional<QUrl> callback = std::nullopt, QWidget *parent = nullptr);
    ~OrgSignInScreen() override;

    // How many browser sign-in screens exist in the program; the root view opens one for an
    // arriving callback only while there is none.
    static int liveScreens() { return s_liveScreens; }

    LabelledField *addressField() const { return m_addressField; }
    bool opened() const { return m_opened; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    bool isValid() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> open();
    QCoro::Task<> complete(QUrl callback);
    void refresh();

    static inline int s_liveScreens = 0;

    ScreenContext &m_context;
    std::optional<QUrl> m_callback;
    bool m_opened = false;
    bool m_busy = false;
    bool m_started = false;
    std::optional<QString> m_error;

    LabelledField *m_addressField;
    InfoBanner *m_openedBanner;
    InfoBanner *m_errorBanner;
    Spinner *m_spinner;
    QButton *m_button;
};

} // namespace quillmar
