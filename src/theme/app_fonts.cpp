#include "theme/app_fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QResource>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <map>

// Resources of a static library must be pulled in by name, outside any namespace.
static void initAssetResources()
{
    Q_INIT_RESOURCE(quillmar_assets);
}

namespace quillmar {

namespace {

struct Face {
    const char *family;   // the name views use
    int weight;
    const char *file;
};

constexpr Face faces[] = {
    {"IBMPlexSans", 400, ":/quillmar/fonts/IBMPlexSans-Regular.ttf"},
    {"IBMPlexSans", 500, ":/quillmar/fonts/IBMPlexSans-Medium.ttf"},
    {"IBMPlexSans", 600, ":/quillmar/fonts/IBMPlexSans-SemiBold.ttf"},
    {"IBMPlexSans", 700, ":/quillmar/fonts/IBMPlexSans-Bold.ttf"},
    {"IBMPlexMono", 400, ":/quillmar/fonts/IBMPlexMono-Regular.ttf"},
    {"IBMPlexMono", 600, ":/quillmar/fonts/IBMPlexMono-SemiBold.ttf"},
};

// Per view family, the registered family of each weight. Font systems differ in how they name
// the weights of one typeface (one family with several weights, or one family per weight), so the
// name is taken from what each file registered.
using Registered = QHash<QString, std::map<int, QString>>;

std::atomic<bool> facesIn{false};

Registered &registered()
{
    static Registered families;
    return families;
}

// The face's bytes where the module holds them, uncopied. Registered from memory, a face is drawn
// from these bytes; registered by its resource path, it would be read again when first drawn.
QByteArray faceData(const char *file)
{
    const QResource resource(QString::fromLatin1(file));
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
}

} // namespace

void AppFonts::ensureLoaded()
{
    static const bool loaded = [] {
        initAssetResources();
        for (const auto &face : faces) {
            const int id = QFontDatabase::addApplicationFontFromData(faceData(face.file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty()) {
                qWarning("Could not load the font %s", face.file);
                continue;
            }
            registered()[QString::fromLatin1(face.family)][face.weight] = families.first();
        }
        for (const auto &[family, weights] : registered().asKeyValueRange())
            QFont::insertSubstitution(family, weights.begin()->second);
        facesIn.store(true, std::memory_order_release);
        return true;
    }();
    Q_UNUSED(loaded);
}

bool AppFonts::loaded()
{
    return facesIn.load(std::memory_order_acquire);
}

QFont AppFonts::font(const QString &family, qreal pixelSize, int weight)
{
    ensureLoaded();
    QFont font;
    const auto found = registered().constFind(family);
    if (found != registered().cend() && !found->empty()) {
        // The nearest registered weight; the font system synthesises nothing in between.
        auto best = found->begin();
        for (auto it = found->begin(); it != found->end(); ++it) {
            if (qAbs(it->first - weight) < qAbs(best->first - weight))
                best = it;
        }
        font.setFamilies({best->second});
    } else {
        font.setFamilies({family});
    }
    font.setPointSizeF(pixelSize * pointsPerPixel);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

} // namespace quillmar
