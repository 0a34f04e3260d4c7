#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace quillmar {

// A typed organisation address as a base URL, for the sign-in and activation screens. Throws
// SignInFailure with the text to show for an address that is not one or may not use http.
// For a plain-http server it asks the person first, once per server for as long as the screen
// keeps `agreed`: none when they decline or `screen` goes.
QCoro::Task<std::optional<QString>> resolveServer(QWidget *screen, QString typed, QSet<QString> &agreed);

// "Enter the address you open Quillmar at, like login.example.com."
QString addressFormatText();

} // namespace quillmar
