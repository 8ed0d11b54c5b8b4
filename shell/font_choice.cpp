/*
 * Lets the operator pick each of the six report and ticket fonts, kept in the public variables
 * CFONTn, CHEIGHTn and CWIDTHn. chooseFont presets the chooser from those variables, stores a
 * confirmed choice back, floors the heights, then writes every variable that exists to section
 * "Font" of the settings.
 */
#include "shell/font_choice.h"

#include <cmath>
#include <cstdio>

#include "core/cp874.h"
#include "shell/configuration.h"

namespace kelvo {

namespace {

std::string var(const char* stem, int n) { return stem + std::to_string(n); }

// A missing variable counts as 0, a text value is read through configNumber, and any other kind
// also gives 0.
double numberOf(Runtime& rt, const std::string& name) {
  const Value* v = rt.vars().find(name);
  if (!v) return 0;
  if (v->isNumber()) return v->asNumber().value;
  return v->isText() ? configNumber(v->asText()).asNumber().value : 0;
}

std::string plain(double v) {
  char buf[32];
  if (v == std::floor(v))
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

void floorFontHeights(Runtime& rt) {
  for (int n = 1; n <= 6; ++n) {
    std::string name = var("CHEIGHT", n);
    const Value* v = rt.vars().find(name);
    std::string text = v && v->isText() ? v->asText() : plain(numberOf(rt, name));
    rt.vars().setPublic(name, Value::text(floorFontHeight(text)));
  }
}

bool chooseFont(Runtime& rt, int n, FontWindow& window) {
  // The ratio is at least 1, so a missing or zero NFONTRATIO leaves heights unscaled; stored -24
  // with ratio 2 presets -12.
  double ratio = std::max(1.0, numberOf(rt, "NFONTRATIO"));
  FontChoice preset{rt.vars().text(var("CFONT", n)), numberOf(rt, var("CHEIGHT", n)) / ratio,
                    numberOf(rt, var("CWIDTH", n))};
  if (std::optional<FontChoice> c = window.choose(preset); c && c->height != 0) {
    // Chooser height 12 with ratio 2 is stored as "-24"; a cancel or a zero height leaves all
    // three variables as they were.
    rt.vars().setPublic(var("CHEIGHT", n), Value::text(plain(-(std::fabs(c->height) * ratio))));
    rt.vars().setPublic(var("CWIDTH", n), Value::text(plain(std::fabs(c->width))));
    rt.vars().setPublic(var("CFONT", n), Value::text(c->face));
  }
  floorFontHeights(rt);
  bool written = true;
  const std::pair<const char*, const char*> keys[] = {{"Font", "CFONT"}, {"Width", "CWIDTH"}, {"Height", "CHEIGHT"}};
  for (const auto& [key, stem] : keys)
    for (int i = 1; i <= 6; ++i)
      if (const Value* v = rt.vars().find(var(stem, i)))
        written = writeSetting(rt, "Font", var(key, i), *v) && written;
  if (!written) rt.messages().stop(tis("บันทึกแบบอักษรลงแฟ้ม ") + rt.vars().text("VARFILE") + tis(" ไม่ได้"), tis("  แบบอักษร"));
  return written;
}

}  // namespace kelvo
