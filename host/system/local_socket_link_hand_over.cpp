#include "local_socket_link_hand_over.h"

#include "platform/local_socket_deep_links.h"

#include <QCoreApplication>

namespace quillmar::host {

bool LocalSocketLinkHandOver::handOverToRunningInstance()
{
    return platform::LocalSocketDeepLinks::handOverToRunningInstance(QCoreApplication::arguments().mid(1));
}

} // namespace quillmar::host
