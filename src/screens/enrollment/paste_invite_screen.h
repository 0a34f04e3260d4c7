#pragma once

#include <QWidget>

#include <optional>

namespace quillmar {

class DetailRow;
class LabelledField;
class QButton;
class ScreenContext;

// Takes an invite link, or the bare code from its end, previews what it names, and hands it to
// the invite screen.
class PasteInviteScreen : public QWidget {
    Q_OBJECT

public:
    explicit PasteInviteScreen(ScreenContext &context, QWidget *parent = nullptr);

    LabelledField *linkField() const { return m_linkField; }

private:
    void paste();
    void submit();
    void refresh();

    ScreenContext &m_context;
    bool m_attempted = false;
    std::optional<QString> m_error;

    LabelledField *m_linkField;
    QWidget *m_preview;
    DetailRow *m_orgRow;
    DetailRow *m_userRow;
    DetailRow *m_serverRow;
    QButton *m_continue;
};

} // namespace quillmar
