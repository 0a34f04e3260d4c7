#pragma once

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

namespace quillmar {

class InfoBanner;
class LabelledField;
class QButton;
class ScreenContext;
class Spinner;

// Exchanges a server address, an e-mail address and an 8-character activation code for an
// invite, which the invite screen then shows in this screen's place.
class ActivationCodeScreen : public QWidget {
    Q_OBJECT

public:
    explicit ActivationCodeScreen(ScreenContext &context, QWidget *parent = nullptr);

    // The code with everything but letters and digits removed, upper-cased.
    static QString normalizedCode(const QString &typed);

    LabelledField *serverField() const { return m_serverField; }
    LabelledField *emailField() const { return m_emailField; }
    LabelledField *codeField() const { return m_codeField; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    bool isValid() const;

private:
    QCoro::Task<> submit();
    void refresh();

    ScreenContext &m_context;
    bool m_busy = false;
    std::optional<QString> m_error;
    QSet<QString> m_cleartextAgreed;   // plain-http servers the person agreed to here

    LabelledField *m_serverField;
    LabelledField *m_emailField;
    LabelledField *m_codeField;
    InfoBanner *m_errorBanner;
    Spinner *m_spinner;
    QButton *m_continue;
};

} // namespace quillmar
