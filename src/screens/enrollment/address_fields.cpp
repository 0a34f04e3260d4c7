/*
 * Makes the server and e-mail fields that several forms share, and turns a stored base URL back
 * into the short form a person would type. The first enrolled deployment supplies the address a
 * form can start with.
 */
#include "screens/enrollment/address_fields.h"

#include "screens/enrollment/example_addresses.h"
#include "state/deployment_registry.h"
#include "widgets/labelled_field.h"

namespace quillmar {

// The field is created without a parent, so the caller must add it to a layout or otherwise take
// ownership.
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

QString typedAddress(const QString &baseUrl)
{
    const QLatin1String https("https://");   // base URLs are normalised: the scheme is lower-case
    return baseUrl.startsWith(https) ? baseUrl.mid(https.size()) : baseUrl;
}

QString firstServerAddress(const DeploymentRegistry &registry)
{
    const QList<Deployment> deployments = registry.all();
    return deployments.isEmpty() ? QString() : typedAddress(deployments.first().baseUrl);
}

} // namespace quillmar
