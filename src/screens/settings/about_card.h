#pragma once

#include <QWidget>

#include <functional>

namespace quillmar {

class QButton;
class StyledText;

// The program's version, the server clock's correction and the verification the computer
// offers, ending with the way to sign out of everything, which shows a spinner while it runs.
class AboutCard : public QWidget {
    Q_OBJECT

public:
    explicit AboutCard(std::function<void()> onSignOut, QWidget *parent = nullptr);

    void update(const QString &serverClock, const QString &biometrics);
    void setSigningOut(bool signingOut);
    bool isSigningOut() const;

    QString version() const;
    QString serverClock() const;
    QString biometrics() const;
    QButton *signOutButton() const { return m_signOut; }

private:
    StyledText *m_version;
    StyledText *m_serverClock;
    StyledText *m_biometrics;
    QButton *m_signOut;
    QWidget *m_signingOut;
};

} // namespace quillmar
