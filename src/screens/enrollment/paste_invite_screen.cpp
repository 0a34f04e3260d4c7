/*
 * Parses the invite text on two paths. refresh() runs on each edit and shows a preview card if the
 * text parses; submit() runs on Continue, turns a parse failure into a sentence under the field,
 * and on success replaces this route with the invite screen. m_attempted keeps errors hidden until
 * a submit has been tried, and pasting new text hides them again.
 */
#include "screens/enrollment/paste_invite_screen.h"

#include "app/screen_context.h"
#include "enrollment/invite_payload.h"
#include "platform/clipboard.h"
#include "screens/screens_log.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "widgets/back_link.h"
#include "widgets/detail_row.h"
#include "widgets/icon_view.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace quillmar {
namespace {

QString problemText(InviteProblem problem)
{
    // With no default label, a compiler that warns about unhandled enumerators will point here
    // when a problem is added. malformed breaks out to the sentence after the switch, which also
    // covers a value outside the enum.
    switch (problem) {
    case InviteProblem::notAnInvite:
        return QStringLiteral("That isn't a Quillmar enrollment link.");
    case InviteProblem::expired:
        return QStringLiteral("This invite has expired. Ask your administrator for a new one.");
    case InviteProblem::insecureBaseUrl:
        return QStringLiteral("That link points at an insecure (http) server, so it was rejected.");
    case InviteProblem::malformed:
        break;
    }
    return QStringLiteral("That looks like a Quillmar link, but it's incomplete. Copy the whole thing and try again.");
}

} // namespace

PasteInviteScreen::PasteInviteScreen(ScreenContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->addWidget(new BackLink(QStringLiteral("Back")), 0, Qt::AlignLeft);
    list->addSpacing(18);
    list->addWidget(new StyledText(QStringLiteral("Paste your invite link"), TextRole::headlineSmall));
    list->addSpacing(8);
    auto *body = new StyledText(QStringLiteral("Your administrator sends this by email, or shows it beside the QR code."),
                                TextRole::bodyMedium);
    body->setColour(&AppColors::text2);
    list->addWidget(body);
    list->addSpacing(24);

    m_linkField = new LabelledField(QStringLiteral("Invite link"),
                                    {.hint = QStringLiteral("quillmar://enroll?v=2&d=…"),
                                     .caption = QStringLiteral("A full quillmar:// link, or just the code from the end of it."),
                                     .autofocus = true,
                                     .monospace = true,
                                     .inputHints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhUrlCharactersOnly,
                                     .autocorrect = false,
                                     .maxLines = 3});
    m_linkField->editor()->setAccessibleName(QStringLiteral("Invite link"));
    // The handler reaches the preview, rows and button built further down, so the field must not
    // change before they exist.
    connect(m_linkField, &LabelledField::changed, this, [this] { refresh(); });
    list->addWidget(m_linkField);
    list->addSpacing(10);
    list->addWidget(new TextLink(QStringLiteral("Paste from clipboard"), [this] { paste(); }), 0, Qt::AlignLeft);
    list->addSpacing(18);

    m_preview = new QWidget;
    auto *preview = new QVBoxLayout(m_preview);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(10);
    auto *valid = new QHBoxLayout;
    valid->setSpacing(6);
    valid->addWidget(new IconView(AppIcon::check, 16, &AppColors::success));
    auto *validText = new StyledText(QStringLiteral("Valid invite link"),
                                     TextStyle{.size = 13, .weight = 600, .colour = &AppColors::success});
    valid->addWidget(validText, 1);
    preview->addLayout(valid);
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    m_orgRow = new DetailRow(QStringLiteral("Organization"));
    m_userRow = new DetailRow(QStringLiteral("User"));
    m_serverRow = new DetailRow(QStringLiteral("Server"));
    rowColumn->addWidget(m_orgRow);
    rowColumn->addWidget(m_userRow);
    rowColumn->addWidget(m_serverRow);
    preview->addWidget(new QCard(rows, {.padding = QMargins(16, 4, 16, 4), .radius = 16}));
    list->addWidget(m_preview);
    list->addStretch(1);

    m_continue = new QButton(QStringLiteral("Continue"), {});
    frame->bottom()->addWidget(m_continue);
    // Sets the starting state; with the field empty, Continue has no action.
    refresh();
}

void PasteInviteScreen::refresh()
{
    // Trimmed here as in submit(), so whitespace copied along with a link doesn't matter and a
    // field holding only spaces counts as empty.
    const QString text = m_linkField->text().trimmed();
    // Editing doesn't clear m_error, so after a failed submit the message stays under the field
    // until the next submit or paste.
    m_linkField->setError(m_attempted ? m_error.value_or(QString()) : QString());
    m_continue->setOnPressed(text.isEmpty() ? std::function<void()>() : [this] { submit(); });

    std::optional<InvitePayload> invite;
    try {
        // Both parse calls take the context's clock, so the preview and Continue measure expiry
        // against the same source of time.
        invite = InvitePayload::tryParse(text, m_context.clock());
    } catch (const std::exception &) {
        // A link whose members have the wrong types previews nothing; submitting explains it.
    }
    // The early return leaves old values in the rows. They can't be seen while the card is hidden,
    // and they are rewritten before it matters again.
    m_preview->setVisible(invite.has_value());
    if (!invite)
        return;
    // An empty string counts as missing, so a link with a blank name hides the row instead of
    // showing a label with nothing beside it.
    const auto given = [](const std::optional<QString> &value) { return value && !value->isEmpty(); };
    m_orgRow->setVisible(given(invite->orgName));
    m_orgRow->setValue(withoutBidiControls(invite->orgName.value_or(QString())));
    m_userRow->setVisible(given(invite->email));
    m_userRow->setValue(withoutBidiControls(invite->email.value_or(QString())));
    // Shows the host alone, without scheme, port or path. A link without a base URL is still
    // previewed, with a phrase in place of the host.
    m_serverRow->setValue(invite->baseUrl ? withoutBidiControls(QUrl(*invite->baseUrl).host())
                                          : QStringLiteral("from your existing enrollment"));
}

void PasteInviteScreen::paste()
{
    const QString text = m_context.clipboard().text().trimmed();
    // An empty clipboard changes nothing: the typed text and any error stay.
    if (text.isEmpty())
        return;
    m_linkField->setText(text);
    m_attempted = false;
    m_error.reset();
    // Needed even if setText() has already triggered a refresh, since that one would have run
    // before the flag and the error were cleared.
    refresh();
}

void PasteInviteScreen::submit()
{
    // Set before parsing, so the refresh() at the end displays whatever error the handlers store.
    m_attempted = true;
    const QString text = m_linkField->text().trimmed();
    if (text.isEmpty()) {
        refresh();
        return;
    }
    try {
        InvitePayload invite = InvitePayload::parse(text, m_context.clock());
        m_error.reset();
        Route *route = Route::of(this);
        if (!route || !route->navigator())
            return;
        // Replacing rather than pushing means that going back from the invite screen skips this
        // one. The replacement may destroy this screen, so nothing after it touches a member.
        route->navigator()->replace(route, std::make_unique<Route>(std::make_unique<InviteScreen>(m_context, invite)));
        return;
    } catch (const InviteException &failure) {
        // Only the parser's own verdict selects a specific sentence; other exceptions are reported
        // as a damaged link.
        m_error = problemText(failure.problem());
    } catch (const std::exception &failure) {
        // A member of the wrong type: the link is damaged.
        qCWarning(lcScreens) << "pasted invite unreadable:" << failure.what();
        m_error = problemText(InviteProblem::malformed);
    }
    refresh();
}

} // namespace quillmar
