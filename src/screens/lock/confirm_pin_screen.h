#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillmar {

class PinPad;
class ScreenContext;

// Asks for the current PIN; its route answers true once the PIN is right. Any other way out
// (the back control) means not confirmed.
class ConfirmPinScreen : public QWidget {
    Q_OBJECT

public:
    ConfirmPinScreen(ScreenContext &context, const QString &title, QWidget *parent = nullptr);

    PinPad *pad() const { return m_pad; }
    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> submit(QString pin);

    ScreenContext &m_context;
    PinPad *m_pad;
    bool m_busy = false;
};

} // namespace quillmar
