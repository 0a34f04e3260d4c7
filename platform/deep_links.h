#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillmar::platform {

// Links of the program's URL scheme: the one the program was started with, and the later
// ones that further starts of the program hand over to this one.
class DeepLinks : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The link the program was started with, if any.
    virtual std::optional<QString> initialLink() = 0;

signals:
    // A later link, in the order the links arrive.
    void linkReceived(const QString &link);
};

} // namespace quillmar::platform
