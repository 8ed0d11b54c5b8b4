#include "tickets/amount_words.h"

#include <array>
#include <cmath>

#include "core/cp874.h"
#include "core/value.h"

namespace kelvo::tickets {

namespace {

// The words, converted to code page 874 once and never changed afterwards.
struct Words {
  std::array<std::string, 10> digit;  // [1..9]
  std::string ten = tis("สิบ"), hundred = tis("ร้อย"), thousand = tis("พัน"), tenThousand = tis("หมื่น"),
              hundredThousand = tis("แสน"), million = tis("ล้าน"), twenty = tis("ยี่สิบ"), one = tis("เอ็ด"),
              baht = tis("บาท"), satang = tis("สตางค์"), exactly = tis("ถ้วน"), ton = tis("ตัน"),
              kilogram = tis("กิโลกรัม"), minus = tis("ลบ");
  Words() {
    const char* utf8[] = {"", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า"};
    for (int d = 0; d < 10; ++d) digit[d] = tis(utf8[d]);
  }
};

const Words& words() {
  static const Words w;
  return w;
}

// A place of the number text: -1 for a blank (left of the first digit), else the digit.
int placeDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
bool someDigit(int d) { return d > 0; }  // not 0 and not blank

// Tens in every place that has them: 2 "twenty", 1 "ten", others their word + "ten".
void tens(std::string& out, int d) {
  const Words& w = words();
  if (d == 2) out += w.twenty;
  else if (d == 1) out += w.ten;
  else if (d > 2) out += w.digit[d] + w.ten;
}

// The whole part: nine places from hundred millions down to units, then the unit word.
void wholePart(std::string& out, std::string_view places, const std::string& unit) {
  const Words& w = words();
  int p[9];
  for (int i = 0; i < 9; ++i) p[i] = placeDigit(places[i]);
  if (someDigit(p[0])) out += w.digit[p[0]] + w.hundred;
  tens(out, p[1]);
  if (p[2] == 0) out += w.million;
  else if (p[2] == 1) out += (someDigit(p[1]) ? w.one : w.digit[1]) + w.million;
  else if (p[2] > 1) out += w.digit[p[2]] + w.million;
  if (someDigit(p[3])) out += w.digit[p[3]] + w.hundredThousand;
  if (someDigit(p[4])) out += w.digit[p[4]] + w.tenThousand;
  if (someDigit(p[5])) out += w.digit[p[5]] + w.thousand;
  if (someDigit(p[6])) out += w.digit[p[6]] + w.hundred;
  tens(out, p[7]);
  if (p[8] == 1) out += (someDigit(p[7]) ? w.one : w.digit[1]) + unit;
  else if (p[8] > 1) out += w.digit[p[8]] + unit;
  else out += unit;
}

enum class Kind { Baht, Ton };

void fractionPart(std::string& out, std::string_view fraction, Kind kind) {
  const Words& w = words();
  if (kind == Kind::Baht) {
    int t = placeDigit(fraction[0]), u = placeDigit(fraction[1]);
    tens(out, t);
    if (u == 1) out += t != 0 ? w.one : w.digit[1];
    else if (u > 1) out += w.digit[u];
    out += (t > 0 || u > 0) ? w.satang : w.exactly;
    return;
  }
  int h = placeDigit(fraction[0]), t = placeDigit(fraction[1]), u = placeDigit(fraction[2]);
  if (h > 0) out += w.digit[h] + w.hundred;
  tens(out, t);
  if (u == 1) out += t != 0 ? w.one : w.digit[1];
  else if (u > 1) out += w.digit[u];
  if (h > 0 || t > 0 || u > 0) out += w.kilogram;
}

void amountWords(std::string& out, double v, Kind kind) {
  const Words& w = words();
  const int decimals = kind == Kind::Baht ? 2 : 3;
  const std::string& unit = kind == Kind::Baht ? w.baht : w.ton;
  double r = roundHalfAway(v, decimals);
  if (r >= 1e9) {
    // Beyond nine places: the number of millions in words, then the rest below a million.
    double millions = std::floor(r / 1e6);
    std::string high;
    amountWords(high, millions, Kind::Ton);
    // The millions' own unit word and fraction are not wanted: keep the places only.
    high.resize(high.size() - w.ton.size());
    out += high + w.million;
    r -= millions * 1e6;
    if (r < 0) r = 0;
  }
  std::string text = formatNumber(r, 10 + decimals, decimals);  // 9 places, point, decimals
  wholePart(out, std::string_view(text).substr(0, 9), unit);
  fractionPart(out, std::string_view(text).substr(10), kind);
}

}  // namespace

std::string bahtText(double amount) {
  if (!std::isfinite(amount)) return {};
  if (roundHalfAway(amount, 2) == 0) return {};
  std::string out;
  if (amount < 0) out = words().minus;
  amountWords(out, std::fabs(amount), Kind::Baht);
  return out;
}

std::string tonText(double tons) {
  if (!std::isfinite(tons)) return {};
  std::string out;
  if (tons < 0 && roundHalfAway(tons, 3) != 0) out = words().minus;
  amountWords(out, std::fabs(tons), Kind::Ton);
  return out;
}

}  // namespace kelvo::tickets
