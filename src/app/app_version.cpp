#include "app/app_version.h"

namespace quillmar {

QString appVersionNumber()
{
    return QStringLiteral(QUILLMAR_VERSION_NUMBER);
}

QString appBuildNumber()
{
    return QStringLiteral(QUILLMAR_BUILD_NUMBER);
}

} // namespace quillmar
