// kelvo-scale-sim: a weight indicator (or the digital-output module) on a pseudo-terminal,
// for tests, the demo and commissioning rehearsals. See docs/devices.md.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/pseudo_terminal.h"
#include "tools/scale_sim/frame_layout.h"
#include "tools/scale_sim/profile.h"

namespace {

using namespace std::chrono;
using kelvo::sim::Emit;
using kelvo::sim::FrameLayout;
using kelvo::sim::Profile;

// Printed in full for --help and, after the error message, for any bad option or profile, which
// ends the program with status 2.
constexpr const char* kUsage =
    "usage: kelvo-scale-sim [options]\n"
    "  --link PATH          also name the line PATH (a symbolic link to the pseudo-terminal)\n"
    "  --weight N           hold N kg (the default profile; 0 when no profile is given)\n"
    "  --profile STEPS      scripted weights, steps separated by ';':\n"
    "                         hold:W[:S] ramp:A:B:S noise:W:N[:S] silence:S half:W[:S]\n"
    "                         ctl:W[:S] garbage[:S]   (S seconds, W kg, may be negative)\n"
    "  --loop               start the profile over when it ends\n"
    "  --interval MS        milliseconds between frames (100)\n"
    "  --start N            start character code (2)\n"
    "  --header N           header length, start character included (5)\n"
    "  --width N            weight field width (5)\n"
    "  --header-text TEXT   header characters after the start character (ST,G)\n"
    "  --sign-mode N        0 '-' in the field, 1 status bit value 2, 2 '<' in position 5,\n"
    "                       3 status bit --sign-bit (0)\n"
    "  --status-pos N       position of the status character (3)\n"
    "  --sign-bit N         status bit for sign mode 3, 1 = 128 ... 8 = 1 (7)\n"
    "  --trailer crlf|cr|none   what follows each frame (crlf)\n"
    "  --frames N           stop after N frame intervals\n"
    "  --seed N             seed of the noise\n"
    "  --module             play the digital-output module: answer each message with CR LF\n"
    "  --version            the version\n"
    "  --quiet              print only the device line\n";

// Every default here matches the one kUsage names; frames stays -1 unless --frames is given, and
// the main loop reads -1 as no limit.
struct Options {
  std::string link;
  std::string profile;
  long weight = 0;
  bool loop = false;
  int intervalMs = 100;
  long frames = -1;
  unsigned seed = 1;
  bool module = false;
  bool quiet = false;
  FrameLayout layout;
};

// strtol in base 10 must consume the whole text, so "12kg" and an empty string both throw, while a
// leading "-" is accepted.
long number(const std::string& option, const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end) throw std::invalid_argument(option + ": not a number: " + text);
  return v;
}

// Flags without a value are matched first; every other argument takes the next one as its value,
// so an unknown option consumes the argument after it before being reported.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (a == "--version" || a == "-V") {
      std::printf("%s %s\n", "kelvo-scale-sim", KELVO_VERSION);
      std::exit(0);
    }
    if (a == "--loop") { o.loop = true; continue; }
    if (a == "--module") { o.module = true; continue; }
    if (a == "--quiet") { o.quiet = true; continue; }
    // An unknown option given last lands here rather than at the "unknown option" error, hence the
    // message names both causes.
    if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value (or is unknown)");
    const char* v = argv[++i];
    if (a == "--link") o.link = v;
    else if (a == "--weight") o.weight = number(a, v);
    else if (a == "--profile") o.profile = v;
    else if (a == "--interval") o.intervalMs = static_cast<int>(number(a, v));
    else if (a == "--start") o.layout.startChar = static_cast<int>(number(a, v));
    else if (a == "--header") o.layout.headerLength = static_cast<int>(number(a, v));
    else if (a == "--width") o.layout.weightWidth = static_cast<int>(number(a, v));
    else if (a == "--header-text") o.layout.headerText = v;
    else if (a == "--sign-mode") o.layout.signMode = static_cast<int>(number(a, v));
    else if (a == "--status-pos") o.layout.statusPos = static_cast<int>(number(a, v));
    else if (a == "--sign-bit") o.layout.signBit = static_cast<int>(number(a, v));
    else if (a == "--frames") o.frames = number(a, v);
    else if (a == "--seed") o.seed = static_cast<unsigned>(number(a, v));
    else if (a == "--trailer") {
      std::string t = v;
      if (t == "crlf") o.layout.trailer = "\r\n";
      else if (t == "cr") o.layout.trailer = "\r";
      else if (t == "none") o.layout.trailer.clear();
      else throw std::invalid_argument("--trailer: crlf, cr or none");
    } else {
      throw std::invalid_argument("unknown option " + a);
    }
  }
  // The interval and the layout are checked only after all options are read, so the order of
  // options on the line never matters.
  if (o.intervalMs < 1) throw std::invalid_argument("--interval must be at least 1");
  if (std::string why = o.layout.check(); !why.empty()) throw std::invalid_argument(why);
  return o;
}

// Turns one profile emission into bytes; frameLength is header plus weight field without the
// trailer, e.g. 5 + 5 = 10, so Half sends the first 5 characters and no trailer, and Control
// overwrites character 10, the last of the weight field, with CR.
std::string emission(const Options& o, const Emit& e, std::mt19937& rng) {
  const FrameLayout& l = o.layout;
  std::size_t frameLength = static_cast<std::size_t>(l.headerLength + l.weightWidth);
  switch (e.kind) {
    case Emit::Kind::Frame: return l.frame(e.weight);
    case Emit::Kind::Half: return l.frame(e.weight).substr(0, frameLength / 2);
    case Emit::Kind::Control: {
      std::string f = l.frame(e.weight);
      f[frameLength - 1] = '\r';
      return f;
    }
    case Emit::Kind::Garbage: {
      std::uniform_int_distribution<int> d(0, 255);
      std::string g;
      // Garbage is exactly frameLength bytes drawn from the shared generator, with any byte equal
      // to the start character redrawn, so one seed always gives the same bytes.
      while (g.size() < frameLength) {
        int c = d(rng);
        if (c != l.startChar) g.push_back(static_cast<char>(c));
      }
      return g;
    }
    case Emit::Kind::Nothing: return {};
  }
  return {};
}

// Answers each message of the program that ends in CR LF, as the output module does.
void answerModule(kelvo::PseudoTerminal& pty, std::string& pending, bool quiet) {
  // pending survives between calls, so a message split over two reads is answered once its CR LF
  // arrives; each complete message is cut off and answered with a bare CR LF.
  pending += pty.receive();
  for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
    std::string msg = pending.substr(0, end);
    pending.erase(0, end + 2);
    pty.send("\r\n");
    if (!quiet) {
      // A six-character message that starts with STX is shown without its first two characters;
      // anything else is shown as received.
      std::string shown = msg.size() == 6 && msg[0] == '\x02' ? msg.substr(2) : msg;
      std::printf("outputs %s\n", shown.c_str());
      std::fflush(stdout);
    }
  }
}

}  // namespace

// Exit status is 2 for bad options or profile, 1 when the terminal fails at run time, and 0 after
// a stop signal or after --frames intervals.
int main(int argc, char** argv) {
  Options o;
  Profile profile;
  try {
    o = parse(argc, argv);
    // With no --profile the weight is held for ever; a profile is given the interval so its
    // seconds become frame counts.
    profile = o.profile.empty() ? Profile::holding(o.weight) : Profile::parse(o.profile, o.intervalMs, o.seed);
    profile.loop = o.loop;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvo-scale-sim: %s\n%s", e.what(), kUsage);
    return 2;
  }

  // Ctrl-C and kill end the loop through a descriptor, so the link is removed on the way out.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // The signals must be blocked before signalfd, or they would still take their default action and
  // end the process instead of waiting on sigFd.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  int sigFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  // Ignoring SIGPIPE turns a write to a closed line into a failed call rather than the end of the
  // process.
  signal(SIGPIPE, SIG_IGN);

  try {
    kelvo::PseudoTerminal pty;
    if (!o.link.empty()) pty.linkAs(o.link);
    std::printf("kelvo-scale-sim: %s %s%s%s\n", o.module ? "output module on" : "indicator on", pty.slavePath().c_str(),
                o.link.empty() ? "" : " linked as ", o.link.c_str());
    std::fflush(stdout);

    // A generator separate from the profile's, used only for garbage bytes, seeded with the same
    // --seed.
    std::mt19937 rng(o.seed);
    std::string pending;
    auto next = steady_clock::now();
    // sent counts intervals rather than bytes: silence and half frames count towards --frames like
    // full frames.
    long sent = 0;
    for (;;) {
      // In module mode no frames are sent at all; the loop only waits for messages and signals.
      if (!o.module && steady_clock::now() >= next) {
        // The limit is checked before sending, so --frames 0 sends nothing and ends on the first
        // pass.
        if (o.frames >= 0 && sent >= o.frames) break;
        pty.send(emission(o, profile.next(), rng));
        ++sent;
        // The deadline moves from the previous deadline, not from now, so intervals do not drift;
        // after a stall of, say, 350 ms at 100 ms it resets to now, giving one late frame instead
        // of a burst of three.
        next += milliseconds(o.intervalMs);
        if (next < steady_clock::now()) next = steady_clock::now();
      }
      int timeout = o.module ? -1 : static_cast<int>(duration_cast<milliseconds>(next - steady_clock::now()).count());
      pollfd fds[2] = {{sigFd, POLLIN, 0}, {o.module ? pty.masterFd() : -1, POLLIN, 0}};
      // A deadline already past makes the timeout negative, which would block for ever in poll;
      // indicator mode turns it into 0 instead, and the -1 descriptor in indicator mode is ignored
      // by poll.
      int r = ::poll(fds, 2, timeout < 0 && !o.module ? 0 : timeout);
      // A failed poll, such as one interrupted, simply goes round again.
      if (r < 0) continue;
      // Any event on the signal descriptor ends the loop; the signal itself is never read.
      if (fds[0].revents) break;
      if (o.module && (fds[1].revents & POLLIN)) answerModule(pty, pending, o.quiet);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvo-scale-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
