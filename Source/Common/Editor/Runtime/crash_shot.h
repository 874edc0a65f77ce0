// The crash screenshot "crashinfo.bmp" in the misc folder: a picture of the
// program's own main window as it was at the fault, written as an 8-bit
// run-length encoded bitmap with the fixed system palette. It is written only
// when the windowing layer has installed its capture hook and the window has
// a non-empty picture; the work memory is mapped from the system (no heap),
// so the crash path can take it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quant_palette.h"

constexpr const char* CRASH_SHOT_FILE_NAME = "crashinfo.bmp";

// The main frame window's picture as the windowing layer holds it: 32-bit
// pixels 0xAARRGGBB (alpha ignored), top row first, `stride` in pixels.
struct CrashShotImage {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Fills `out` with the main window's current picture and answers 1; 0 when
// there is no window or it shows nothing (hidden, minimised, empty). Called on
// the crash path: it must only read what the windowing layer already holds.
using CrashShotCaptureFn = int (*)(CrashShotImage* out);
void crash_shot_set_capture_hook(CrashShotCaptureFn fn);

// Bitmap compression codes.
constexpr int CRASH_BI_RGB = 0;
constexpr int CRASH_BI_RLE8 = 1;

// A packed device-independent bitmap: the 40-byte information header, the
// colour table and the pixels, in a block mapped from the system.
struct CrashDib {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;    // bytes in use
    std::size_t mapped = 0;  // bytes mapped
};
void crash_dib_free(CrashDib* dib);

// The window's picture through the capture hook; 0 without a hook, window or
// picture (a width or height of 0 or less).
int crash_capture_window(CrashShotImage* out);

// The 256-entry palette that the picture is mapped onto. Always 1.
int crash_system_palette(QuantPalette* out);

// Converts the picture into a packed bitmap. Pairs made: bits 0 or 8 with
// compression 1 (8-bit run-length encoded) and 8 with compression 0 (plain
// 8-bit rows padded to 4 bytes). Any other pair, an image too large or memory
// that cannot be had: false, nothing held.
bool crash_bitmap_to_dib(const CrashShotImage& image, std::uint16_t bits, int compression, const QuantPalette& pal,
                         CrashDib* out);

// Writes the 14-byte file header and the block to `path` (through a temporary
// file renamed over it, so an existing file is replaced whole or not at all).
// 1 when written; 0 when the block is not a 40-byte-header bitmap or the file
// cannot be written.
std::uint16_t crash_write_bmp(const CrashDib& block, const char* path);

// Takes the picture of the main window and writes crashinfo.bmp in the misc
// folder. 1 when the file was written, 0 otherwise. Raises no error.
int crash_save_screenshot();
