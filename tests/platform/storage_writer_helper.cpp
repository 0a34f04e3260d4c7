// Another process writing the same per-user files: writes <count> keys named <prefix><n>.
// Arguments: "storage" and a folder, or "preferences" and a file; then the prefix and count.
#include "platform/file_preferences.h"
#include "platform/file_protected_storage.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    const QString &kind = arguments.at(1);
    const QString &prefix = arguments.at(3);
    const int count = arguments.at(4).toInt();
    quillmar::platform::FileProtectedStorage storage(arguments.at(2));
    quillmar::platform::FilePreferences preferences(arguments.at(2));
    for (int n = 0; n < count; ++n) {
        const QString key = prefix + QString::number(n);
        if (kind == QLatin1String("storage"))
            storage.write(key, QStringLiteral("value of ") + key);
        else
            preferences.setInt(key, n);
    }
    return 0;
}
