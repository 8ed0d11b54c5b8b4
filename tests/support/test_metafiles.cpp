#include "tests/support/test_metafiles.h"

#include <cstdint>

namespace kelvo::test {

namespace {

void u16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void u32(std::string& s, std::uint32_t v) {
  u16(s, v & 0xFFFF);
  u16(s, v >> 16);
}
void i16(std::string& s, int v) { u16(s, static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)))); }
void i32(std::string& s, int v) { u32(s, static_cast<std::uint32_t>(v)); }

}  // namespace

std::string blackBoxWmf(int left, int top, int right, int bottom) {
  // Records: size in 16-bit words, function number, parameters (last first where the
  // notes say so: META_RECTANGLE takes bottom, right, top, left).
  std::string records;
  auto record = [&records](unsigned function, std::initializer_list<int> params) {
    u32(records, 3 + static_cast<std::uint32_t>(params.size()));
    u16(records, function);
    for (int p : params) i16(records, p);
  };
  record(0x020B, {top, left});                      // META_SETWINDOWORG y, x
  record(0x020C, {bottom - top, right - left});     // META_SETWINDOWEXT y, x
  // META_CREATEBRUSHINDIRECT: style BS_SOLID, colour 0x00000000 (two words), hatch.
  record(0x02FC, {0, 0, 0, 0});
  record(0x012D, {0});                              // META_SELECTOBJECT object 0
  record(0x041B, {bottom, right, top, left});       // META_RECTANGLE
  record(0x0000, {});                               // META_EOF

  std::string out;
  // The placeable header: key, handle, bounding box, units per inch, reserved, checksum.
  std::string head;
  u32(head, 0x9AC6CDD7u);
  u16(head, 0);
  i16(head, left);
  i16(head, top);
  i16(head, right);
  i16(head, bottom);
  u16(head, 1440);
  u32(head, 0);
  unsigned sum = 0;
  for (std::size_t i = 0; i < head.size(); i += 2)
    sum ^= static_cast<unsigned char>(head[i]) | (static_cast<unsigned char>(head[i + 1]) << 8);
  u16(head, sum);
  out += head;
  // META_HEADER: memory metafile, 9-word header, version 3.0, size in words, one object,
  // the largest record, no parameters.
  std::uint32_t words = static_cast<std::uint32_t>((18 + records.size()) / 2);
  u16(out, 1);
  u16(out, 9);
  u16(out, 0x0300);
  u32(out, words);
  u16(out, 1);
  u32(out, 7);
  u16(out, 0);
  return out + records;
}

std::string blackBoxEmf(int left, int top, int right, int bottom) {
  // Reference device of 10 pixels to the millimetre: logical units (MM_TEXT) are pixels.
  auto px = [](int hmm) { return hmm / 10; };
  std::string body;
  auto record = [&body](std::uint32_t type, std::initializer_list<std::int64_t> params) {
    u32(body, type);
    u32(body, 8 + 4 * static_cast<std::uint32_t>(params.size()));
    for (auto p : params) u32(body, static_cast<std::uint32_t>(p));
  };
  record(39, {1, 0, 0x000000, 0});                                    // EMR_CREATEBRUSHINDIRECT: handle 1, solid black
  record(37, {1});                                                    // EMR_SELECTOBJECT
  record(43, {px(left), px(top), px(right), px(bottom)});             // EMR_RECTANGLE
  record(14, {0, 16, 20});                                            // EMR_EOF

  std::string head;
  u32(head, 1);   // EMR_HEADER
  u32(head, 88);  // its size
  i32(head, px(left));
  i32(head, px(top));
  i32(head, px(right));
  i32(head, px(bottom));  // bounds, device units
  i32(head, left);
  i32(head, top);
  i32(head, right);
  i32(head, bottom);  // frame, hundredths of a millimetre
  u32(head, 0x464D4520);  // " EMF"
  u32(head, 0x00010000);
  u32(head, static_cast<std::uint32_t>(88 + body.size()));
  u32(head, 5);  // records, the header included
  u16(head, 2);  // handles: the reserved one and the brush
  u16(head, 0);
  u32(head, 0);
  u32(head, 0);
  u32(head, 0);  // no description, no palette
  i32(head, 1000);
  i32(head, 1000);  // reference device in pixels
  i32(head, 100);
  i32(head, 100);  // and in millimetres
  return head + body;
}

}  // namespace kelvo::test
