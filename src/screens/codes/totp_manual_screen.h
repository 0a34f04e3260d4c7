#pragma once

#include "codes/otp_algorithm.h"

#include <QWidget>

#include <optional>

namespace quillmar {

class AdvancedCodeOptions;
class CodeNotice;
class LabelledField;
class QButton;
class ScreenContext;
class SegmentedChoice;
struct TotpAccount;

enum class KeyType { timeBased, counterBased };

// Adds a one-time-code entry from a typed or pasted setup key, or from a pasted setup link.
// Its route answers the text "<name> added" when an entry was added, nothing otherwise.
class TotpManualScreen : public QWidget {
    Q_OBJECT

public:
    explicit TotpManualScreen(ScreenContext &context, QWidget *parent = nullptr);

    LabelledField *serviceField() const { return m_service; }
    LabelledField *accountField() const { return m_account; }
    LabelledField *keyField() const { return m_key; }
    SegmentedChoice *keyTypeChoice() const { return m_keyType; }
    AdvancedCodeOptions *advanced() const { return m_advanced; }
    QButton *addButton() const { return m_addButton; }
    // The error notice's text; empty while it is hidden.
    QString error() const;
    bool counterNoticeShown() const;

    void submit();
    void pasteFromClipboard();

private:
    void keyChanged();
    void apply(const TotpAccount &entry);
    bool canSubmit() const;
    std::optional<QString> keyError() const;
    void refresh();

    ScreenContext &m_context;
    LabelledField *m_service;
    LabelledField *m_account;
    LabelledField *m_key;
    SegmentedChoice *m_keyType;
    CodeNotice *m_counterNotice;
    AdvancedCodeOptions *m_advanced;
    CodeNotice *m_errorNotice;
    QButton *m_addButton;

    KeyType m_keyTypeValue = KeyType::timeBased;
    OtpAlgorithm m_algorithm = OtpAlgorithm::sha1;
    int m_digits = 6;
    int m_period = 30;
    bool m_advancedOpen = false;
    bool m_attempted = false;
    std::optional<QString> m_error;
};

} // namespace quillmar
