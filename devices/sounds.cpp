/*
 * Turns tone requests into 55 ms ticks and numbered sounds into WAV paths under the table
 * directory, played through the Devices component's sound output. spokenNumbers maps a weight to
 * number-sound indices, which speakWeight plays one by one.
 */
#include "devices/sounds.h"

#include <cstdio>

#include "core/runtime.h"
#include "devices/device_settings.h"
#include "devices/devices.h"

namespace kelvo {

void tone(SoundOutput& out, int hertz, int ticks) {
  if (ticks <= 0) return;
  // Three ticks give a 165 ms tone.
  out.tone(hertz, kClockTick * ticks);
}

void beep(SoundOutput& out) { tone(out, kBeepHertz, 1); }

void playTone(Runtime& rt, int hertz, int ticks) { tone(rt.component<Devices>().sound(), hertz, ticks); }

void playBeep(Runtime& rt) { beep(rt.component<Devices>().sound()); }

bool playEventSound(Runtime& rt, int number, int playMode, std::string_view prefix) {
  DeviceSettings s = DeviceSettings::fromVariables(rt.vars());
  if (!s.sound) return true;
  char digits[16];
  // %02d gives '08' for 8; 123 stays '123'.
  std::snprintf(digits, sizeof digits, "%02d", number);
  std::string name = s.tableDir + "sounds\\" + std::string(prefix) + digits + ".wav";
  auto path = rt.paths().resolve(name);
  std::error_code ec;
  // A missing or unresolved file is silence, still reported as true.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return true;
  rt.component<Devices>().sound().play(path, playMode == 0);
  return true;
}

std::vector<int> spokenNumbers(double weight, bool noUnit) {
  std::vector<int> out;
  if (weight > 0) {
    // Nine places before the decimal point, right-aligned; a weight too wide shows as
    // asterisks and speaks no digit.
    char text[64];
    std::snprintf(text, sizeof text, "%12.2f", weight);
    // %12.2f fits 12 characters up to 999999999.99; anything wider, such as 999999999.999 rounding
    // up, gives asterisks and speaks only the unit word.
    std::string places = std::string(text).size() == 12 ? std::string(text, 9) : std::string(9, '*');
    auto digit = [&](int i) { return places[static_cast<std::size_t>(i)]; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto d = [](char c) { return c - '0'; };
    auto tens = [&](char c) {  // the ten-millions and tens places
      if (c == '2') out.insert(out.end(), {22, 10});
      else if (c == '1') out.push_back(10);
      else if (isDigit(c) && c != '0') out.insert(out.end(), {d(c), 10});
    };
    auto plain = [&](char c, int word) {
      if (isDigit(c) && c != '0') out.insert(out.end(), {d(c), word});
    };
    plain(digit(0), 11);
    tens(digit(1));
    // Places 0-2 form the millions group closed by 15, so 10,000,000 gives 10 15.
    if (char c = digit(2); isDigit(c)) {
      if (c == '0') out.push_back(15);
      else if (c == '1' && isDigit(digit(1)) && digit(1) != '0') out.insert(out.end(), {16, 15});
      else out.insert(out.end(), {d(c), 15});
    }
    plain(digit(3), 14);
    plain(digit(4), 13);
    plain(digit(5), 12);
    plain(digit(6), 11);
    tens(digit(7));
    if (char c = digit(8); isDigit(c) && c != '0') {
      // A units 1 after a non-zero tens digit becomes 16, so 21 gives 22 10 16 21.
      if (c == '1' && isDigit(digit(7)) && digit(7) != '0') out.push_back(16);
      else out.push_back(d(c));
    }
  } else {
    // Zero or below speaks 0, while 0.4 speaks only the unit.
    out.push_back(0);
  }
  if (!noUnit) out.push_back(21);
  return out;
}

void speakWeight(Runtime& rt, double weight, int noUnit) {
  for (int n : spokenNumbers(weight, noUnit != 0)) playEventSound(rt, n, 0, "Number");
}

}  // namespace kelvo
