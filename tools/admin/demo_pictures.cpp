/*
 * Draws every bitmap of the demo site and of the weighing window in memory and writes each as an
 * uncompressed 24-bit BMP. Canvas holds one picture as a vector of Rgb, top row first. Its drawing
 * calls clip to the picture, and later calls paint over earlier ones, so each picture is built
 * background first. The helpers sheet, arrow, mainPicture, banner and button compose those calls,
 * and the two exported functions create the folder and then write one file per call. A failed
 * write surfaces as std::runtime_error from Canvas::save.
 */
#include "tools/admin/demo_pictures.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tools/admin/translation.h"

namespace kelvo::admin {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

class Canvas {
 public:
  Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h), fill) {}

  // Fills the half-open box [x, x+w) by [y, y+h), clipped by the loop bounds; a zero or negative
  // width or height paints nothing, which the hill loop in mainPicture relies on.
  void rect(int x, int y, int w, int h, Rgb c) {
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
      for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) at(i, j) = c;
  }
  void frame(int x, int y, int w, int h, Rgb c, int t = 1) {
    rect(x, y, w, t, c);
    rect(x, y + h - t, w, t, c);
    rect(x, y, t, h, c);
    rect(x + w - t, y, t, h, c);
  }
  // Tests every point of the bounding square against r squared and skips points off the picture; r
  // = 0 paints only the centre pixel, as the hubs of a 26-long truck do (26 / 30 = 0).
  void disc(int cx, int cy, int r, Rgb c) {
    for (int j = cy - r; j <= cy + r; ++j)
      for (int i = cx - r; i <= cx + r; ++i)
        if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= r * r && inside(i, j)) at(i, j) = c;
  }
  // Samples steps + 1 points with integer division and stamps a t by t square at each, shifted by
  // t / 2 to sit roughly centred. Example: (6,15) to (24,15) gives steps 19 and x = 6 + 18 * s /
  // 19, reaching 24 at s = 19; with t = 3 each stamp covers x - 1 to x + 1.
  void line(int x0, int y0, int x1, int y1, Rgb c, int t = 1) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
    for (int s = 0; s <= steps; ++s) {
      int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
      rect(x - t / 2, y - t / 2, t, t, c);
    }
  }
  // Blends linearly so row y0 is exactly top and row y1 - 1 exactly bottom; max(1, ...) keeps a
  // one-row band from dividing by zero. Example: rows 0 to 240 give row 120 f = 120 / 239, about
  // 0.5.
  void gradient(int y0, int y1, Rgb top, Rgb bottom) {
    for (int j = y0; j < y1; ++j) {
      double f = static_cast<double>(j - y0) / std::max(1, y1 - y0 - 1);
      Rgb c{static_cast<std::uint8_t>(top.r + (bottom.r - top.r) * f), static_cast<std::uint8_t>(top.g + (bottom.g - top.g) * f),
            static_cast<std::uint8_t>(top.b + (bottom.b - top.b) * f)};
      rect(0, j, w_, 1, c);
    }
  }
  // A side view of a truck with its front to the right, `w` long.
  void truck(int x, int y, int w, Rgb body) {
    // Every part is a fraction of w, with h = w / 2. For w = 140 at (135, 160): load box 98 by 49,
    // cab from x 235, chassis at y 209, wheels centred at y 219 with radius 11 and hubs of radius
    // 4.
    int h = w / 2;
    rect(x, y, w * 7 / 10, h * 7 / 10, body);                         // load box
    rect(x + w * 72 / 100, y + h * 2 / 10, w * 28 / 100, h / 2, Rgb{200, 40, 40});  // cab
    rect(x + w * 80 / 100, y + h * 25 / 100, w * 15 / 100, h / 5, Rgb{170, 210, 240});  // window
    rect(x, y + h * 7 / 10, w, h / 10, Rgb{60, 60, 60});             // chassis
    for (int cx : {x + w / 6, x + w * 4 / 10, x + w * 85 / 100}) {
      disc(cx, y + h * 85 / 100, w / 12, Rgb{20, 20, 20});
      disc(cx, y + h * 85 / 100, w / 30, Rgb{180, 180, 180});
    }
  }
  // Left becomes right (a truck driving the other way).
  void mirror() {
    for (int j = 0; j < h_; ++j)
      for (int i = 0; i < w_ / 2; ++i) std::swap(at(i, j), at(w_ - 1 - i, j));
  }
  void save(const std::filesystem::path& p) const {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    // Each BMP row is padded to a multiple of 4 bytes: a 30-pixel button has 90 colour bytes in a
    // 92-byte row, and the padding bytes of `line` stay zero.
    int row = (w_ * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header, and also the offset of the pixel
    // data.
    std::uint32_t size = static_cast<std::uint32_t>(54 + row * h_);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("BM", 2);
    u32(size);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(w_));
    // A positive height means rows are stored bottom-up, which is why the loop below starts at the
    // last row.
    u32(static_cast<std::uint32_t>(h_));
    u16(1);
    u16(24);
    u32(0);
    u32(static_cast<std::uint32_t>(row * h_));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::vector<char> line(static_cast<std::size_t>(row), 0);
    for (int j = h_ - 1; j >= 0; --j) {  // bottom row first
      for (int i = 0; i < w_; ++i) {
        const Rgb& c = px_[static_cast<std::size_t>(j * w_ + i)];
        line[static_cast<std::size_t>(i * 3)] = static_cast<char>(c.b);
        line[static_cast<std::size_t>(i * 3 + 1)] = static_cast<char>(c.g);
        line[static_cast<std::size_t>(i * 3 + 2)] = static_cast<char>(c.r);
      }
      out.write(line.data(), row);
    }
    // The stream's failure state is sticky, so this one check after the last row catches a failed
    // open as well as any failed write.
    if (!out) throw std::runtime_error(textf(tr("cannot write %s"), p.c_str()));
  }

 private:
  bool inside(int i, int j) const { return i >= 0 && j >= 0 && i < w_ && j < h_; }
  Rgb& at(int i, int j) { return px_[static_cast<std::size_t>(j * w_ + i)]; }
  int w_, h_;
  // Holds w_ * h_ pixels, with row j starting at index j * w_. at() does no bounds check, so every
  // public drawing call clips before it writes.
  std::vector<Rgb> px_;
};

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kBlue{30, 80, 160}, kGreen{40, 140, 60}, kYellow{240, 200, 40},
    kGrey{150, 150, 150}, kOrange{230, 120, 30}, kRed{200, 40, 40};

// A sheet of paper with lines, as the report pictures show.
void sheet(Canvas& c, int x, int y, int w, int h) {
  c.rect(x, y, w, h, kWhite);
  c.frame(x, y, w, h, kBlack);
  // Lines start h / 6 below the top, step max(3, h / 7) and stop before the last 4 rows. For
  // example, h = 56 gives lines at y + 9, 17, ..., 49, six in all, and h = 10 gives only y + 1 and
  // y + 4.
  for (int j = y + h / 6; j < y + h - 4; j += std::max(3, h / 7)) c.rect(x + w / 8, j, w * 3 / 4, 1, kBlue);
}

void mainPicture(const std::filesystem::path& dir) {
  Canvas c(600, 400, kWhite);
  c.gradient(0, 240, Rgb{120, 180, 235}, Rgb{220, 235, 250});
  c.gradient(240, 400, Rgb{150, 130, 95}, Rgb{110, 95, 70});
  c.disc(520, 60, 30, kYellow);
  // Hills and a quarry behind the weighbridge.
  for (int i = 0; i < 600; ++i) {
    // Two sine waves put the top between about 145 and 255. Where it exceeds 240, the height 240 -
    // top is not positive and rect paints nothing, so the ground shows there.
    int top = 200 - static_cast<int>(35 * std::sin(i / 70.0) + 20 * std::sin(i / 23.0));
    c.rect(i, top, 1, 240 - top, Rgb{110, 150, 90});
  }
  // The weighbridge with a truck on it: the area that opens the weighing window.
  c.rect(120, 245, 170, 18, kGrey);
  c.frame(120, 245, 170, 18, kBlack);
  c.truck(135, 160, 140, kOrange);
  c.rect(300, 170, 50, 70, Rgb{230, 230, 210});  // the scale house
  c.rect(310, 185, 30, 20, Rgb{170, 210, 240});
  c.rect(300, 160, 50, 10, kRed);
  // Traffic lights.
  c.rect(100, 180, 10, 80, kBlack);
  c.disc(105, 188, 4, kRed);
  c.disc(105, 200, 4, kGreen);
  // The report area: a stack of printed reports.
  sheet(c, 470, 318, 70, 56);
  sheet(c, 480, 312, 70, 56);
  sheet(c, 490, 318, 70, 56);
  c.save(dir / "MAIN.BMP");
}

void banner(const std::filesystem::path& file, int w, int h, Rgb bg) {
  Canvas c(w, h, bg);
  c.gradient(0, h, bg, Rgb{static_cast<std::uint8_t>(bg.r / 2), static_cast<std::uint8_t>(bg.g / 2),
                           static_cast<std::uint8_t>(bg.b / 2)});
  c.rect(0, h * 8 / 10, w, h / 5, kGrey);
  c.truck(w / 3, h / 4, w / 3, kOrange);
  c.save(file);
}

// Takes a plain function pointer, so the drawing lambdas passed in must capture nothing; each one
// paints on a fresh 30 by 30 canvas in the button grey.
void button(const std::filesystem::path& file, void (*draw)(Canvas&)) {
  Canvas c(30, 30, Rgb{212, 208, 200});
  draw(c);
  c.save(file);
}

void arrow(Canvas& c, bool right, bool toEnd) {
  // The tip sits 6 pixels from the side it points to, and the barbs run 8 back toward the tail, to
  // rows 8 and 22. With toEnd, a bar 3 wide and 19 tall is added just past the tip, at x 25 for
  // right and 3 for left.
  int tip = right ? 24 : 6, tail = right ? 6 : 24, back = right ? -8 : 8;
  c.line(tail, 15, tip, 15, kBlue, 3);
  c.line(tip, 15, tip + back, 8, kBlue, 3);
  c.line(tip, 15, tip + back, 22, kBlue, 3);
  if (toEnd) c.rect(right ? 25 : 3, 6, 3, 19, kBlue);
}

}  // namespace

void drawWeighingPictures(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  button(dir / "prev.bmp", [](Canvas& c) { arrow(c, false, false); });
  button(dir / "next.bmp", [](Canvas& c) { arrow(c, true, false); });
  button(dir / "top.bmp", [](Canvas& c) { arrow(c, false, true); });
  button(dir / "bottom.bmp", [](Canvas& c) { arrow(c, true, true); });
  button(dir / "Method1.bmp", [](Canvas& c) {
    c.truck(2, 4, 26, kOrange);
    c.rect(6, 20, 5, 8, kGreen);
    c.rect(19, 20, 5, 8, kGreen);
  });
  button(dir / "Method2.bmp", [](Canvas& c) {
    c.truck(2, 4, 26, kOrange);
    c.rect(12, 20, 6, 8, kGreen);
  });
  button(dir / "config.bmp", [](Canvas& c) {
    sheet(c, 5, 3, 16, 24);
    c.line(12, 26, 27, 8, Rgb{230, 180, 40}, 3);
    c.line(12, 26, 10, 28, kBlack, 2);
  });
  button(dir / "del.bmp", [](Canvas& c) {
    sheet(c, 7, 3, 16, 24);
    c.line(6, 6, 24, 26, kRed, 3);
    c.line(24, 6, 6, 26, kRed, 3);
  });
  button(dir / "inspsma.bmp", [](Canvas& c) {
    c.disc(12, 12, 8, kBlack);
    c.disc(12, 12, 6, Rgb{200, 230, 250});
    c.line(17, 17, 26, 26, kBlack, 3);
  });
  for (bool left : {false, true}) {
    Canvas c(96, 48, Rgb{212, 208, 200});
    c.rect(0, 40, 96, 8, kGrey);
    c.truck(8, 4, 80, kOrange);
    if (left) c.mirror();
    c.save(dir / (left ? "truckl.bmp" : "truckr.bmp"));
  }
}

void drawDemoPictures(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  mainPicture(dir);
  banner(dir / "welcome.bmp", 320, 100, kBlue);
  banner(dir / "goodbye.bmp", 240, 100, Rgb{120, 40, 40});
  button(dir / "Process.bmp", [](Canvas& c) { c.truck(2, 8, 26, kOrange); });
  button(dir / "Report2.bmp", [](Canvas& c) { sheet(c, 6, 3, 18, 24); });
  button(dir / "Comms.bmp", [](Canvas& c) {
    c.line(15, 25, 15, 5, kGreen, 3);
    c.line(15, 5, 8, 12, kGreen, 3);
    c.line(15, 5, 22, 12, kGreen, 3);
  });
  button(dir / "Modem.bmp", [](Canvas& c) {
    c.line(15, 5, 15, 25, kBlue, 3);
    c.line(15, 25, 8, 18, kBlue, 3);
    c.line(15, 25, 22, 18, kBlue, 3);
  });
  button(dir / "Prjadd.bmp", [](Canvas& c) {
    c.disc(15, 15, 10, kGrey);
    c.disc(15, 15, 4, Rgb{212, 208, 200});
    // Eight teeth at 45-degree steps on a circle of radius 11; the int cast truncates, so for k =
    // 1 the tooth centre lands at 15 + 7 = 22 on both axes.
    for (int k = 0; k < 8; ++k)
      c.disc(15 + static_cast<int>(11 * std::cos(k * M_PI / 4)), 15 + static_cast<int>(11 * std::sin(k * M_PI / 4)), 2, kGrey);
  });
  button(dir / "Timer.bmp", [](Canvas& c) {
    c.disc(15, 15, 12, kBlack);
    c.disc(15, 15, 10, kWhite);
    c.line(15, 15, 15, 7, kBlack, 2);
    c.line(15, 15, 21, 15, kRed, 2);
  });
  button(dir / "Folder.bmp", [](Canvas& c) {
    c.rect(4, 8, 10, 4, kYellow);
    c.rect(4, 11, 22, 14, kYellow);
    c.frame(4, 11, 22, 14, Rgb{150, 110, 20});
  });
  button(dir / "Calc.bmp", [](Canvas& c) {
    c.rect(7, 3, 16, 24, Rgb{60, 60, 70});
    c.rect(9, 5, 12, 5, Rgb{170, 210, 170});
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) c.rect(9 + i * 4, 13 + j * 4, 3, 3, kWhite);
  });
  button(dir / "report.bmp", [](Canvas& c) {
    c.rect(4, 12, 22, 10, kGrey);
    sheet(c, 9, 3, 12, 10);
    c.rect(9, 20, 12, 7, kWhite);
  });
  button(dir / "newfile.bmp", [](Canvas& c) {
    sheet(c, 7, 3, 16, 24);
    c.rect(17, 3, 6, 6, Rgb{212, 208, 200});
    c.line(17, 3, 23, 9, kBlack);
  });
  button(dir / "door.bmp", [](Canvas& c) {
    c.rect(8, 3, 14, 24, Rgb{140, 80, 30});
    c.frame(8, 3, 14, 24, kBlack);
    c.disc(19, 16, 1, kYellow);
  });
}

}  // namespace kelvo::admin
