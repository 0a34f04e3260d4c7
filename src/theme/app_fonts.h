#pragma once

#include <QFont>
#include <QString>

namespace quillmar {

// The bundled IBM Plex faces. Views name the families "IBMPlexSans" and "IBMPlexMono"; sizes are
// logical pixels (1/96 inch), kept fractional.
class AppFonts {
public:
    static inline const QString sans = QStringLiteral("IBMPlexSans");
    static inline const QString mono = QStringLiteral("IBMPlexMono");

    // Registers the faces once, from any thread; later calls return once they are in.
    static void ensureLoaded();
    // Whether the faces are in, without waiting for them.
    static bool loaded();

    // A font of `family` (sans or mono) at `pixelSize` logical pixels with a CSS weight (400 to 700).
    static QFont font(const QString &family, qreal pixelSize, int weight = 400);

    static constexpr qreal pointsPerPixel = 72.0 / 96.0;
};

} // namespace quillmar
