/*
 * Names the icons and declares two ways to draw one: as a pixmap, for code that wants an image, or
 * straight into a painter that is already at work. Both take the icon by its enum value and the
 * colour from the caller, so an icon holds no colour of its own and follows the theme through
 * whoever draws it. Only the pixmap call takes a device pixel ratio, because a painter already
 * carries the scale of its device.
 */
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

// Declared only, since the painter is passed by reference here.
class QPainter;

namespace quillmar {

// The icons the screens show, by what they show. Each is drawn in one colour.
enum class AppIcon {
    // No enumerator has an explicit value, so each one's number is its position, from 0 for this
    // one; an icon put in the middle shifts the numbers of those after it.
    add,
    arrowBack,
    badge,
    bolt,
    building,
    check,
    chevronLeft,
    chevronRight,
    clock,
    close,
    computer,
    cloudOff,
    copy,
    creditCard,
    darkMode,
    bin,
    devices,
    dialPad,
    dragHandle,
    edit,
    error,
    errorOutline,
    expandMore,
    face,
    fingerprint,
    flashlightOff,
    flashlightOn,
    history,
    historyFilled,
    home,
    homeFilled,
    info,
    key,
    keyFilled,
    keyboard,
    lightMode,
    link,
    linkOff,
    lock,
    lockOpen,
    mailOpened,
    moreHoriz,
    moreVert,
    noPhotography,
    notifications,
    notificationsOff,
    openInBrowser,
    person,
    phone,
    phoneAndroid,
    phoneIphone,
    phoneLocked,
    qrCode,
    search,
    server,
    settings,
    settingsFilled,
    shield,
    signIn,
    signOut,
    videocamOff,
};

// Lists each enumerator once, in the order of the enum, for code that must walk through them.
// Nothing ties the two together at compile time: an icon added to the enum but not here still
// compiles and is then missed by such a loop.
inline constexpr AppIcon allAppIcons[] = {
    AppIcon::add, AppIcon::arrowBack, AppIcon::badge, AppIcon::bolt, AppIcon::building, AppIcon::check,
    AppIcon::chevronLeft, AppIcon::chevronRight, AppIcon::clock, AppIcon::close, AppIcon::computer, AppIcon::cloudOff, AppIcon::copy,
    AppIcon::creditCard, AppIcon::darkMode, AppIcon::bin, AppIcon::devices, AppIcon::dialPad,
    AppIcon::dragHandle, AppIcon::edit, AppIcon::error, AppIcon::errorOutline, AppIcon::expandMore, AppIcon::face,
    AppIcon::fingerprint, AppIcon::flashlightOff, AppIcon::flashlightOn, AppIcon::history, AppIcon::historyFilled,
    AppIcon::home, AppIcon::homeFilled, AppIcon::info, AppIcon::key, AppIcon::keyFilled, AppIcon::keyboard,
    AppIcon::lightMode, AppIcon::link, AppIcon::linkOff, AppIcon::lock, AppIcon::lockOpen, AppIcon::mailOpened,
    AppIcon::moreHoriz, AppIcon::moreVert, AppIcon::noPhotography, AppIcon::notifications,
    AppIcon::notificationsOff, AppIcon::openInBrowser, AppIcon::person, AppIcon::phone, AppIcon::phoneAndroid,
    AppIcon::phoneIphone, AppIcon::phoneLocked, AppIcon::qrCode, AppIcon::search, AppIcon::server,
    AppIcon::settings, AppIcon::settingsFilled, AppIcon::shield, AppIcon::signIn, AppIcon::signOut,
    AppIcon::videocamOff,
};

// The icon as a square pixmap of `size` logical pixels in `colour`, for the given device pixel ratio.
QPixmap appIconPixmap(AppIcon icon, qreal size, const QColor &colour, qreal devicePixelRatio = 1.0);

// Paints the icon in `colour` into the square `target`.
void paintAppIcon(QPainter &painter, AppIcon icon, const QRectF &target, const QColor &colour);

} // namespace quillmar
