/*
 * Copies the pixels of a visible window off the screen and saves them as a PNG, built by hand from
 * chunks, checksums and uncompressed zlib blocks. Screenshot turns a dialog into its native handle
 * and passes it to ScreenshotWindow, which repaints the window, waits, copies its screen area into
 * a 32-bit bitmap and hands RGB rows to Png. A picture of fewer than four colours is refused
 * before a file is created. Nothing is kept between calls but the files themselves.
 */
#include "tests/common/win32_screenshot.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "ui/automation.h"

#include <windows.h>

namespace ui_test {
namespace {

// Bit-by-bit CRC-32 as PNG wants it. A result passed back in as crc continues the sum over further
// data, since the inversions at exit and entry cancel out.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the body alone but the CRC covers type and body, so start is taken after the
// length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  Put32(out, static_cast<uint32_t>(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(&out[start], out.size() - start));
}

// An RGB PNG whose image data is zlib "stored" blocks: no compressor needed, and the
// screenshots of small dialogs stay well under a megabyte.
std::vector<uint8_t> Png(int width, int height, const std::vector<uint8_t>& rgbRows) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", header);
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465. The test
  // for at == 0 lets empty input still yield one final block.
  for (size_t at = 0; at < rgbRows.size() || at == 0;) {
    size_t n = std::min<size_t>(65535, rgbRows.size() - at);
    bool last = at + n == rgbRows.size();
    z.insert(z.end(), {static_cast<uint8_t>(last), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    z.insert(z.end(), rgbRows.begin() + at, rgbRows.begin() + at + n);
    for (size_t i = at; i < at + n; ++i) {
      // Adler-32 of the uncompressed bytes; reducing at each step keeps both halves within 16 bits
      // for the packing below.
      a = (a + rgbRows[i]) % 65521;
      b = (b + a) % 65521;
    }
    at += n;
    if (last) break;
  }
  Put32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::string ScreenshotPath(const std::string& name) {
  std::string dir = std::string(QUARN_BUILD_DIR) + "/screenshots";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir + "/" + name + ".png";
}

bool Screenshot(const ui::Dialog& dialog, const std::string& name) {
  return ScreenshotWindow(ui::automation::NativeHandle(dialog.Root()), name);
}

bool ScreenshotWindow(void* window, const std::string& name) {
  HWND hwnd = static_cast<HWND>(window);
  if (!hwnd || !IsWindowVisible(hwnd)) return false;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  // What was painted may reach the screen a little later (Wine hands it to X when the thread
  // next looks at its queue): look, without taking anything, and wait a moment, a few times.
  GdiFlush();
  for (int i = 0; i < 4; ++i) {
    MSG message;
    PeekMessageW(&message, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
    Sleep(40);
  }
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the copy, so it must be flushed before the bitmap's memory is read directly.
  GdiFlush();
  std::set<uint32_t> colours;
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(h) * (w * 3 + 1));
  const auto* bgra = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < h; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = bgra + (static_cast<size_t>(y) * w + x) * 4;
      rows.insert(rows.end(), {p[2], p[1], p[0]});
      // The set stops growing at 16 colours, which keeps it cheap; only the threshold of 4 below
      // matters.
      if (colours.size() < 16) colours.insert(static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]);
    }
  }
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (colours.size() < 4) return false;  // nothing drawn yet
  std::vector<uint8_t> png = Png(w, h, rows);
  FILE* file = std::fopen(ScreenshotPath(name).c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first so that the file is closed even after a short write, and a failed final
  // flush also counts.
  return std::fclose(file) == 0 && written;
}

}  // namespace ui_test
