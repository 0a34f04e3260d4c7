#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quillmar {

// A sign-in answer the person must act on: the text to show, and whether the screen must go
// back to its start form (or the current step can be tried again).
class SignInFailure : public std::exception {
public:
    SignInFailure(QString message, bool restart) : m_message(std::move(message)), m_restart(restart),
        m_what(m_message.toStdString())
    {
    }

    const QString &message() const { return m_message; }
    bool restart() const { return m_restart; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    bool m_restart;
    std::string m_what;
};

} // namespace quillmar
