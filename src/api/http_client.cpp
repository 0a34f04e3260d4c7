#include "api/http_client.h"

namespace quillmar {

std::shared_ptr<QNetworkAccessManager> createPlatformHttpClient()
{
    // The last owner may be a call that ends inside one of the client's own signals.
    return std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                  [](QNetworkAccessManager *client) { client->deleteLater(); });
}

} // namespace quillmar
