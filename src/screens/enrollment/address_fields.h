#pragma once

class QString;

namespace quillmar {

class DeploymentRegistry;
class LabelledField;

// The fields of the two forms that ask where the organisation is and who the person is there:
// the activation code and the e-mail sign-in.
LabelledField *newServerField();
LabelledField *newEmailField();

// A server's base URL written as a person types an address that reaches it: port and path
// kept, the scheme left out only where it is the default https.
QString typedAddress(const QString &baseUrl);
// The typed address of the first enrolled server; empty when none is.
QString firstServerAddress(const DeploymentRegistry &registry);

} // namespace quillmar
