#pragma once

namespace quillmar {

class LabelledField;

// The fields of the two forms that ask where the organisation is and who the person is there:
// the activation code and the e-mail sign-in.
LabelledField *newServerField();
LabelledField *newEmailField();

} // namespace quillmar
