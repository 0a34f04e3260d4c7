/*
 * Builds the root widget and gives it a fixed object name.
 */
#include "app.h"

namespace quillmar {

App::App(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QuillmarApp"));
}

} // namespace quillmar
