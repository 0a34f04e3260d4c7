#pragma once

#include "widgets/navigator.h"
#include "widgets/route.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace quillmar::test {

// "12345678901234567890", the key of the RFC 4226 and RFC 6238 test vectors.
inline const QString rfcKey = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// The visible widget of type W on the navigator's top route whose accessible name is `name`.
template<typename W = QWidget>
W *onTop(const Navigator &navigator, const QString &name)
{
    for (W *widget : navigator.currentRoute()->page()->findChildren<W *>()) {
        if (widget->accessibleName() == name && widget->isVisibleTo(navigator.currentRoute()->page()))
            return widget;
    }
    return nullptr;
}

} // namespace quillmar::test
