#include "api/http_client.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace quillmar {

std::shared_ptr<QNetworkAccessManager> createPlatformHttpClient()
{
    auto *client = new QNetworkAccessManager;
    // A call still underway when the program quits ends then, while the event loop can still
    // free its client: a client freed after the application object takes its worker thread
    // down with it.
    if (auto *application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, client, [client] {
            const auto replies = client->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
            for (QNetworkReply *reply : replies)
                reply->abort();
        });
    }
    // The last owner may be a call that ends inside one of the client's own signals.
    return std::shared_ptr<QNetworkAccessManager>(client, [](QNetworkAccessManager *held) { held->deleteLater(); });
}

} // namespace quillmar
