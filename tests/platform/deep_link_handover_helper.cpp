// A second start of the program, as far as the hand-over goes: exits 0 when a running
// instance took its link and 3 when it would go on starting.
// Arguments: the socket name, how long to wait for the running instance's answer in
// milliseconds, then the start arguments.
#include "platform/local_socket_deep_links.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool patienceRead = false;
    const int patienceMs = arguments.value(2).toInt(&patienceRead);
    if (arguments.size() < 3 || !patienceRead)
        return 2;
    const bool handedOver = quillmar::platform::LocalSocketDeepLinks::handOverToRunningInstance(
        arguments.mid(3), arguments.at(1), QDeadlineTimer(patienceMs));
    return handedOver ? 0 : 3;
}
