// Finds the application's pictures by the names the screens use
// ("btn_qr_scan.png", "btnBackNormal", "icon_go@2x.png", ...): the name is
// taken with or without its extension (.png, .jpg, .jpeg) and scale suffix
// (@2x, @3x), and looked up among the pictures built into the program
// (resources/images). A picture stored only at a larger scale keeps that
// scale as its device pixel ratio, so it draws at its size in points.
// A missing picture gives a null image and one log line per name, never a
// crash. Loaded pictures are cached. Any thread.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace ImageLoader {

QImage imageNamed(const QString &name);
// Whether a picture of that name exists (no log line).
bool hasImage(const QString &name);
// The base names of all built-in pictures, sorted.
QStringList imageNames();

} // namespace ImageLoader
