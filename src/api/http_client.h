#pragma once

#include <QNetworkAccessManager>

#include <memory>

namespace quillmar {

// A new default HTTP client. Certificates are always verified. Its calls still underway when
// the program quits are aborted then. It is freed with deleteLater(), as every client handed
// to QuillmarApi must be.
std::shared_ptr<QNetworkAccessManager> createPlatformHttpClient();

} // namespace quillmar
