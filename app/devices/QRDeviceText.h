// The text a device's QR code holds: fields separated by "^", beginning with
// "QRRESULT^111" (the rest of field 1 is not looked at), field 2 the device
// ID in decimal digits, any further fields ignored. The test is
// case-sensitive. Pure functions; any thread. The text comes from outside
// (a camera picture or a file), so nothing in it is trusted.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace QRDeviceText {

// The device the text names; nothing for any other text. Field 2 must be
// digits naming a device (1 to 2147483647): an empty field, 0, a non-digit
// or a number beyond 32 bits is refused.
std::optional<int32_t> deviceID(const QString &text);

// The text without spaces, carriage returns and line feeds (what the camera
// scanner tests; a picture's text is tested as it is).
QString removeSpaceAndNewline(const QString &text);

} // namespace QRDeviceText
