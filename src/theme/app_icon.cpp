/*
 * Draws the bundled SVG icons in any colour and size. paintAppIcon() works out the resolution of
 * the painter's device and asks appIconPixmap() for a pixmap, which comes from QPixmapCache or is
 * rendered and tinted on a miss. Parsed SVGs are kept apart from the pixmaps, so a new size or
 * colour, or an evicted pixmap, does not parse the file again.
 */
#include "theme/app_icon.h"

#include "theme/app_fonts.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace quillmar {

namespace {

// Gives the SVG's file name without its extension, which may differ from the enumerator: building
// is "business" and bin is "delete". A new enumerator needs a case here and an SVG of that name.
const char *resourceOf(AppIcon icon)
{
    // There is no default, so that compilers can warn of an enumerator without a case; at run time
    // such a value would reach Q_UNREACHABLE, which is undefined behaviour.
    switch (icon) {
    case AppIcon::add: return "add";
    case AppIcon::arrowBack: return "arrow_back";
    case AppIcon::badge: return "badge";
    case AppIcon::bolt: return "bolt";
    case AppIcon::building: return "business";
    case AppIcon::check: return "check";
    case AppIcon::chevronLeft: return "chevron_left";
    case AppIcon::chevronRight: return "chevron_right";
    case AppIcon::clock: return "schedule";
    case AppIcon::close: return "close";
    case AppIcon::computer: return "computer";
    case AppIcon::cloudOff: return "cloud_off";
    case AppIcon::copy: return "content_copy";
    case AppIcon::creditCard: return "credit_card";
    case AppIcon::darkMode: return "dark_mode";
    case AppIcon::bin: return "delete";
    case AppIcon::devices: return "devices";
    case AppIcon::dialPad: return "dialpad";
    case AppIcon::dragHandle: return "drag_handle";
    case AppIcon::edit: return "edit";
    case AppIcon::error: return "error";
    case AppIcon::errorOutline: return "error_outline";
    case AppIcon::expandMore: return "expand_more";
    case AppIcon::face: return "face";
    case AppIcon::fingerprint: return "fingerprint";
    case AppIcon::flashlightOff: return "flashlight_off";
    case AppIcon::flashlightOn: return "flashlight_on";
    case AppIcon::history: return "history";
    case AppIcon::historyFilled: return "history_filled";
    case AppIcon::home: return "home";
    case AppIcon::homeFilled: return "home_filled";
    case AppIcon::info: return "info";
    case AppIcon::key: return "vpn_key";
    case AppIcon::keyFilled: return "vpn_key_filled";
    case AppIcon::keyboard: return "keyboard";
    case AppIcon::lightMode: return "light_mode";
    case AppIcon::link: return "link";
    case AppIcon::linkOff: return "link_off";
    case AppIcon::lock: return "lock";
    case AppIcon::lockOpen: return "lock_open";
    case AppIcon::mailOpened: return "drafts";
    case AppIcon::moreHoriz: return "more_horiz";
    case AppIcon::moreVert: return "more_vert";
    case AppIcon::noPhotography: return "no_photography";
    case AppIcon::notifications: return "notifications";
    case AppIcon::notificationsOff: return "notifications_off";
    case AppIcon::openInBrowser: return "open_in_new";
    case AppIcon::person: return "person";
    case AppIcon::phone: return "smartphone";
    case AppIcon::phoneAndroid: return "phone_android";
    case AppIcon::phoneIphone: return "phone_iphone";
    case AppIcon::phoneLocked: return "phonelink_lock";
    case AppIcon::qrCode: return "qr_code";
    case AppIcon::search: return "search";
    case AppIcon::server: return "dns";
    case AppIcon::settings: return "settings";
    case AppIcon::settingsFilled: return "settings_filled";
    case AppIcon::shield: return "shield";
    case AppIcon::signIn: return "login";
    case AppIcon::signOut: return "logout";
    case AppIcon::videocamOff: return "videocam_off";
    }
    Q_UNREACHABLE();
}

QSvgRenderer &rendererOf(AppIcon icon)
{
    // Filled on demand and never emptied. Nothing locks it, so icons must be drawn from one
    // thread, the GUI thread that QPixmap work belongs to.
    static QHash<AppIcon, std::shared_ptr<QSvgRenderer>> renderers;
    auto &renderer = renderers[icon];
    if (!renderer) {
        AppFonts::ensureLoaded();   // registers the resources the icons live in
        renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/quillmar/icons/%1.svg").arg(QLatin1String(resourceOf(icon))));
        // A renderer that failed to load stays in the table, so the warning appears once per icon,
        // and the icon renders as a transparent pixmap.
        if (!renderer->isValid())
            qWarning("Missing icon %s", resourceOf(icon));
    }
    return *renderer;
}

} // namespace

QPixmap appIconPixmap(AppIcon icon, qreal size, const QColor &colour, qreal devicePixelRatio)
{
    // Rounded up to whole device pixels: size 18 at ratio 1.25 is 22.5, so 23. At least 1, because
    // a painter cannot open an image without pixels.
    const int side = qMax(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    // The colour goes in with its alpha, so a translucent tint has an entry of its own.
    const QString key = QStringLiteral("quillmar-icon-%1-%2-%3").arg(static_cast<int>(icon)).arg(side).arg(colour.rgba(), 8, 16);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    // The artwork is one shape; its coverage, filled with the colour, is the tinted icon.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would count as coverage when the colour is
    // filled in.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the pixmap; an image
        // must not be handed on while it is being painted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        rendererOf(icon).render(&painter, QRectF(0, 0, side, side));
        // SourceIn keeps the fill only in proportion to the alpha already there: a half-covered
        // edge pixel gets the colour at half strength, an empty one stays transparent, and the
        // artwork's own colours vanish.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    pixmap = QPixmap::fromImage(std::move(image));
    // Set only after rendering, which works in device pixels: 40 pixels at ratio 2 then take up 20
    // logical ones.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintAppIcon(QPainter &painter, AppIcon icon, const QRectF &target, const QColor &colour)
{
    // A painter that is not active has no device, hence the fallback to 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Only the width sets the resolution, as pixmaps are square; a target that is not square
    // stretches the icon.
    const QPixmap pixmap = appIconPixmap(icon, target.width(), colour, ratio);
    // The source rectangle is the whole pixmap in its own pixels, so the icon fills the target
    // exactly even where the side was rounded up.
    painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
}

} // namespace quillmar
