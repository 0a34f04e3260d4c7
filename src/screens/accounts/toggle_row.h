#pragma once

#include "models/pending_mutation.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

class QSwitch;
class SettingRow;
class Spinner;
class StyledText;

// A setting row with a switch for one account field: a spinner while its edit is sent, and
// the edit's failure with "Dismiss" below it.
class ToggleRow : public QWidget {
    Q_OBJECT

public:
    // `icon` is taken over and shown in a chip.
    ToggleRow(QWidget *icon, std::function<void(bool)> onChanged, std::function<void()> onDismiss,
              QWidget *parent = nullptr);

    void update(const QString &title, const QString &subtitle, bool value, const std::optional<PendingMutation> &pending);

    SettingRow *row() const { return m_row; }
    QSwitch *toggle() const { return m_switch; }
    Spinner *spinner() const { return m_spinner; }
    // The failure text shown, or empty.
    QString errorText() const;
    QWidget *dismissLink() const;

private:
    SettingRow *m_row;
    Spinner *m_spinner;
    QSwitch *m_switch;
    QWidget *m_errorLine;
    StyledText *m_error;
    QWidget *m_dismiss;
    std::function<void(bool)> m_onChanged;
    bool m_firstUpdate = true;
};

} // namespace quillmar
