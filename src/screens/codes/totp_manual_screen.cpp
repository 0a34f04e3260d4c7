/*
 * Collects the labels, key and code settings for a new entry, checks them and stores the entry
 * through the app state. The members hold the form's state apart from the field texts, and
 * refresh() pushes that state into the widgets, so a handler changes a member and then calls
 * refresh(). A setup link, typed or pasted, is parsed and fills the whole form through apply().
 * submit() stores the entry and pops the route, or shows why it was refused.
 */
#include "screens/codes/totp_manual_screen.h"

#include "app/app_state.h"
#include "app/screen_context.h"
#include "codes/base32.h"
#include "codes/totp_account.h"
#include "platform/clipboard.h"
#include "screens/codes/advanced_code_options.h"
#include "screens/codes/code_notice.h"
#include "screens/screens_log.h"
#include "screens/codes/segmented_choice.h"
#include "widgets/app_background.h"
#include "widgets/back_link.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/outside_text.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"
#include "widgets/thin_scroll_bar.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The characters a normalised key may hold. The digits 0, 1, 8 and 9 are not among them, which
// lets keyError() name a mistyped key at once.
const QString base32Alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");

} // namespace

// The widgets are created without a parent and become children of this screen through the layouts
// below. The context is kept by reference, so it must outlive the screen.
TotpManualScreen::TotpManualScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_service(new LabelledField(QStringLiteral("Account name"),
                                  LabelledFieldOptions{.hint = QStringLiteral("GitHub"),
                                                       .autofocus = true,
                                                       .inputAction = LabelledFieldOptions::InputAction::next})),
      m_account(new LabelledField(QStringLiteral("Email or username (optional)"),
                                  LabelledFieldOptions{.hint = QStringLiteral("you@example.com"),
                                                       .inputHints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase,
                                                       .inputAction = LabelledFieldOptions::InputAction::next,
                                                       .autocorrect = false})),
      m_key(new LabelledField(QStringLiteral("Your key"),
                              LabelledFieldOptions{.hint = QStringLiteral("QWERT2ASDFG3ZXCV"),
                                                   .caption = QStringLiteral("Spaces and dashes are ignored. You can also paste a full otpauth:// link here."),
                                                   .monospace = true,
                                                   .inputHints = Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText})),
      m_keyType(new SegmentedChoice(QStringLiteral("Type of key"), {QStringLiteral("Time-based"), QStringLiteral("Counter-based")},
                                    [this](int index) {
                                        // The index is cast straight to KeyType, so the choices
                                        // must stay in the order of the enum: 0 is timeBased, 1 is
                                        // counterBased.
                                        m_keyTypeValue = KeyType(index);
                                        refresh();
                                    })),
      m_counterNotice(new CodeNotice(
          QStringLiteral("Counter-based (HOTP) keys are not supported. Normal authenticator login codes are time-based."),
          AppIcon::info, &AppColors::warning)),
      m_advanced(new AdvancedCodeOptions(AdvancedCodeOptions::Actions{
          .toggle = [this] { m_advancedOpen = !m_advancedOpen; refresh(); },
          .algorithm = [this](OtpAlgorithm algorithm) { m_algorithm = algorithm; refresh(); },
          .digits = [this](int digits) { m_digits = digits; refresh(); },
          .period = [this](int period) { m_period = period; refresh(); }})),
      m_errorNotice(new CodeNotice(QString(), AppIcon::error, &AppColors::danger)),
      m_addButton(new QButton(QStringLiteral("Add code"), {}))
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);
    column->addWidget(new BackLink(QStringLiteral("Cancel")), 0, Qt::AlignLeft);
    column->addSpacing(16);
    column->addWidget(new StyledText(QStringLiteral("Enter a setup key"), TextRole::headlineSmall));
    column->addSpacing(8);
    column->addWidget(new StyledText(QStringLiteral("Your service shows this when you turn on two-factor authentication — "
                                                    "sometimes called a secret or seed."),
                                     TextRole::bodyMedium));
    column->addSpacing(24);
    column->addWidget(m_service);
    column->addSpacing(16);
    column->addWidget(m_account);
    column->addSpacing(16);
    column->addWidget(m_key);
    column->addSpacing(10);
    column->addWidget(new TextLink(QStringLiteral("Paste from clipboard"), [this] { pasteFromClipboard(); }), 0, Qt::AlignLeft);
    column->addSpacing(20);
    column->addWidget(m_keyType);
    column->addSpacing(12);
    column->addWidget(m_counterNotice);
    column->addSpacing(8);
    column->addWidget(m_advanced);
    column->addSpacing(12);
    column->addWidget(m_errorNotice);
    column->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setWidget(form);
    styleScrollArea(*scroll);

    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    // Only the form scrolls: it takes all the spare height, and the add button sits below it, so
    // the button stays in view however long the form grows.
    pageColumn->addWidget(scroll, 1);
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(20, 10, 20, 20);
    bottom->addWidget(m_addButton);
    pageColumn->addLayout(bottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(page));

    connect(m_service, &LabelledField::changed, this, &TotpManualScreen::refresh);
    connect(m_account, &LabelledField::changed, this, &TotpManualScreen::refresh);
    connect(m_key, &LabelledField::changed, this, &TotpManualScreen::keyChanged);
    connect(m_key, &LabelledField::submitted, this, &TotpManualScreen::submit);
    // Brings the widgets in line with the members' defaults: time-based is highlighted, and both
    // notices are hidden before the screen is first seen.
    refresh();
}

QString TotpManualScreen::error() const
{
    return m_error.value_or(QString());
}

bool TotpManualScreen::counterNoticeShown() const
{
    return !m_counterNotice->isHidden();
}

// Runs on each edit of the key field. The prefix test keeps plain keys away from the link parser;
// a link that does not parse yet stays in the field and is judged like any other key by refresh().
void TotpManualScreen::keyChanged()
{
    const QString text = m_key->text().trimmed();
    if (text.toLower().startsWith(QLatin1String("otpauth://"))) {
        if (const auto entry = TotpAccount::tryParseUri(text)) {
            apply(*entry);
            return;
        }
    }
    refresh();
}

// Replaces the whole form with the entry's values. Issuer and account name come from outside, so
// they lose their bidirectional control characters, which could make a label read differently from
// what it holds.
void TotpManualScreen::apply(const TotpAccount &entry)
{
    m_service->setText(withoutBidiControls(entry.issuer));
    m_account->setText(withoutBidiControls(entry.accountName));
    m_key->setText(entry.secret);
    m_key->lineEdit()->setCursorPosition(int(entry.secret.size()));
    // An earlier counter-based choice would otherwise keep canSubmit() false for a link that has
    // just been accepted.
    m_keyTypeValue = KeyType::timeBased;
    m_algorithm = entry.algorithm;
    m_digits = entry.digits;
    m_period = entry.period;
    // Opens the advanced part when a setting differs from the usual ones, so the user sees it:
    // SHA-1 with 8 digits and a period of 30 opens it, SHA-1 with 6 and 30 leaves it closed.
    m_advancedOpen = !(entry.algorithm == OtpAlgorithm::sha1 && entry.digits == 6 && entry.period == 30);
    // A refusal belonged to the values just replaced.
    m_error.reset();
    refresh();
}

// Tries the text as a link first and otherwise takes it as a key. An empty clipboard, or one with
// only white space, leaves the form untouched.
void TotpManualScreen::pasteFromClipboard()
{
    const QString text = m_context.clipboard().text().trimmed();
    if (text.isEmpty())
        return;
    if (const auto entry = TotpAccount::tryParseUri(text)) {
        apply(*entry);
        return;
    }
    m_key->setText(text);
    m_key->lineEdit()->setCursorPosition(int(text.size()));
    // Called directly so that the error and the button are updated whether or not setText()
    // reports a change. Text that failed to parse as a link above fails there too and ends in
    // refresh().
    keyChanged();
}

// Says whether a press may be tried, not whether the key is good: an incomplete key passes, so
// that the press can bring up the message about it.
bool TotpManualScreen::canSubmit() const
{
    return m_keyTypeValue == KeyType::timeBased && !m_service->text().trimmed().isEmpty()
        && !m_key->text().trimmed().isEmpty();
}

// The problem to show under the key field, or nothing. An empty key is no error, since the user
// may not have got to it yet.
std::optional<QString> TotpManualScreen::keyError() const
{
    const QString key = Base32::normalize(m_key->text());
    if (key.isEmpty())
        return std::nullopt;
    for (const QChar ch : key) {
        if (!base32Alphabet.contains(ch))
            return QStringLiteral("Setup keys use letters A–Z and digits 2–7 only.");
    }
    // A key being typed is incomplete until its last character, so this complaint waits for the
    // first attempt to submit. A wrong character is reported straight away, because more typing
    // cannot mend it.
    if (m_attempted && !Base32::isValid(key))
        return QStringLiteral("That key looks incomplete — check you copied all of it.");
    return std::nullopt;
}

void TotpManualScreen::submit()
{
    // Set before refresh() so that keyError() may now report an incomplete key. It stays set, so
    // later edits are judged strictly too.
    m_attempted = true;
    refresh();
    // Submitting the key field comes here without passing the button, so the conditions are tested
    // again.
    if (!canSubmit() || !Base32::isValid(m_key->text()))
        return;
    const TotpAccount entry = TotpAccount::manual(m_service->text(), m_account->text(), m_key->text(), m_algorithm,
                                                  m_digits, m_period);
    // Empty means the entry was stored. A thrown error becomes a refusal with a fixed text, and
    // its details go only to the log.
    std::optional<QString> refusal;
    try {
        refusal = m_context.state().addTotpAccount(entry);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "a typed code entry could not be stored:" << error.what();
        refusal = QStringLiteral("The code could not be saved.");
    }
    if (refusal) {
        m_error = refusal;
        refresh();
        return;
    }
    // Outside a navigator the entry is still stored, but there is no route to answer. An entry
    // displayed as GitHub answers "GitHub added".
    Route *route = Route::of(this);
    if (route && route->navigator())
        route->navigator()->pop(entry.displayName() + QStringLiteral(" added"));
}

// Writes the whole state to the widgets, whichever part changed. Calling it from the key type's
// callback does not loop, because setSelected() only repaints and never calls onChosen.
void TotpManualScreen::refresh()
{
    if (const auto problem = keyError())
        m_key->setError(*problem);
    else
        m_key->setError(QString());
    m_keyType->setSelected(int(m_keyTypeValue));
    m_counterNotice->setVisible(m_keyTypeValue == KeyType::counterBased);
    m_advanced->show(m_algorithm, m_digits, m_period, m_advancedOpen);
    m_errorNotice->setText(withoutBidiControls(m_error.value_or(QString())));
    m_errorNotice->setVisible(m_error.has_value());
    // The button holds an empty action while the form cannot be submitted, so it has to be set
    // again after every change that canSubmit() depends on.
    m_addButton->setOnPressed(canSubmit() ? std::function<void()>([this] { submit(); }) : std::function<void()>());
}

} // namespace quillmar
