// A second start of the program, as far as the hand-over goes: exits 0 when a running
// instance took its link and 3 when it would go on starting.
// Arguments: the socket name, then the start arguments.
#include "platform/local_socket_deep_links.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    const bool handedOver =
        quillmar::platform::LocalSocketDeepLinks::handOverToRunningInstance(arguments.mid(2), arguments.at(1));
    return handedOver ? 0 : 3;
}
