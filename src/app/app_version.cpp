/*
 * Answers the release name and build number from macros the build defines.
 */
#include "app/app_version.h"

namespace quillmar {

QString AppVersion::name()
{
    return QStringLiteral(QUILLMAR_VERSION_NAME);
}

int AppVersion::build()
{
    return QUILLMAR_BUILD_NUMBER;
}

} // namespace quillmar
