// CPU conversions of packed I420 pictures to RGB, used by the player's
// capture operations (the screen itself converts in the renderer's fragment
// shader). Plain functions without state; any thread.
#pragma once

#include <cstdint>

namespace yuv {

// Builds the 768-entry table YUV420ToRGB32 reads: 256 entries for Y, then
// 256 for U, then 256 for V (BT.601 limited range). Each entry packs one
// component's share of blue (bits 0-10), red (bits 11-21) and green (bits
// 22-31); the fields are biased so that a channel below 0 or above 255 sets
// that field's flag bit (8, 19, 30).
void buildYUVTable(uint32_t table[768]);
// The table built once for the process.
const uint32_t *defaultYUVTable();

// Table-driven conversion of a W x H I420 picture to 32-bit pixels whose
// bytes in memory are blue, green, red, 0. Strides in bytes. Returns out.
uint32_t *YUV420ToRGB32(uint32_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, int width,
                        int height, int yStride, int uvStride, int outStride, const uint32_t *table);

// Floating-point conversion (full-range coefficients) to 24-bit pixels in the
// order blue, green, red, rows of 3W bytes. False for a null pointer or a
// size that is not positive.
bool YUV420_To_BGR24(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *out, int width, int height);

} // namespace yuv
