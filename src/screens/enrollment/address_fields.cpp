#include "screens/enrollment/address_fields.h"

#include "screens/enrollment/example_addresses.h"
#include "widgets/labelled_field.h"

namespace quillmar {

LabelledField *newServerField()
{
    return new LabelledField(QStringLiteral("Server"),
                             {.hint = kExampleOrgAddress,
                              .caption = QStringLiteral("The address you open the Quillmar console at."),
                              .monospace = true,
                              .inputHints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase,
                              .inputAction = LabelledFieldOptions::InputAction::next});
}

LabelledField *newEmailField()
{
    return new LabelledField(QStringLiteral("Email"),
                             {.hint = kExampleEmail,
                              .inputHints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase,
                              .inputAction = LabelledFieldOptions::InputAction::next});
}

} // namespace quillmar
