// kelvo-line-sim: two serial lines joined, for the site transfer's tests and rehearsals.
// Two pseudo-terminals A and B (named by symbolic links) are joined as a null-modem cable,
// or, with --modem, through two simulated modems that answer AT commands, ring, connect
// and hang up. With --baud the bytes are paced at that rate (10 bits per byte), and fault
// options damage a line, drop or delay an "OK". See docs/exchange.md.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/pseudo_terminal.h"

namespace {

using namespace std::chrono;
using Clock = steady_clock;

// The byte of a line that --damage changes (0-based): inside a transfer record's fields.
constexpr long kDamageColumn = 10;

constexpr const char* kUsage =
    "usage: kelvo-line-sim --a PATH --b PATH [options]\n"
    "  --a PATH, --b PATH   the two ends of the line (symbolic links to pseudo-terminals)\n"
    "  --modem              two modems between the ends: AT commands, RING, ATA, CONNECT,\n"
    "                       \"+++\" with its guard time, NO CARRIER after a hang-up\n"
    "  --baud N             pace the bytes at N baud (10 bits a byte); unpaced without it\n"
    "  --busy               (modem) a dialled number is busy\n"
    "  --no-answer          (modem) the called end never rings; NO CARRIER after --ring-time\n"
    "  --ring-time S        (modem) seconds a call rings unanswered before NO CARRIER (30)\n"
    "  --guard MS           (modem) silence around \"+++\" (500)\n"
    "  --damage SIDE:N      change the 11th byte of the N-th line SIDE (a or b) sends over the line\n"
    "  --drop-ok SIDE:N     drop the N-th \"OK\" line SIDE sends over the line\n"
    "  --delay-ok SIDE:N:MS hold the N-th \"OK\" line SIDE sends for MS milliseconds\n"
    "  --version            the version\n"
    "  --quiet              print only the line of the two ends\n"
    "Each fault option may be given more than once.\n";

// One fault from the command line. n is the 1-based line (Damage) or "OK" line (Drop, Delay) that
// side sends, and ms is read only for Delay.
struct Fault {
  enum class Kind { Damage, Drop, Delay } kind;
  int side;  // 0 = a, 1 = b
  long n;
  long ms = 0;
};

struct Options {
  std::string path[2];
  bool modem = false;
  long baud = 0;
  bool busy = false;
  bool noAnswer = false;
  long ringSeconds = 30;
  long guardMs = 500;
  bool quiet = false;
  std::vector<Fault> faults;
};

// Accepts only a whole, non-negative decimal. "12x", "" and "-1" each throw, naming the option.
long number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 0) throw std::invalid_argument(option + ": not a number: " + text);
  return v;
}

// Splits at every colon, so "b:2:500" gives three parts and "a:3:" gives three with the last one
// empty. Delay needs exactly three parts, the others two.
Fault fault(Fault::Kind kind, const std::string& option, const std::string& text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t colon; (colon = text.find(':', at)) != std::string::npos; at = colon + 1)
    parts.push_back(text.substr(at, colon - at));
  parts.push_back(text.substr(at));
  std::size_t want = kind == Fault::Kind::Delay ? 3 : 2;
  if (parts.size() != want || (parts[0] != "a" && parts[0] != "b"))
    throw std::invalid_argument(option + " takes " + (want == 3 ? "SIDE:N:MS" : "SIDE:N") + " with SIDE a or b");
  Fault f{kind, parts[0] == "a" ? 0 : 1, number(option, parts[1])};
  if (f.n < 1) throw std::invalid_argument(option + ": lines count from 1");
  if (want == 3) f.ms = number(option, parts[2]);
  return f;
}

// Flags that take no value are matched first. Any other argument takes the next one as its value,
// so an unknown option given last is reported as needing a value.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (a == "--version" || a == "-V") {
      std::printf("%s %s\n", "kelvo-line-sim", KELVO_VERSION);
      std::exit(0);
    }
    if (a == "--modem") { o.modem = true; continue; }
    if (a == "--busy") { o.busy = true; continue; }
    if (a == "--no-answer") { o.noAnswer = true; continue; }
    if (a == "--quiet") { o.quiet = true; continue; }
    if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value (or is unknown)");
    std::string v = argv[++i];
    if (a == "--a") o.path[0] = v;
    else if (a == "--b") o.path[1] = v;
    else if (a == "--baud") o.baud = number(a, v);
    else if (a == "--ring-time") o.ringSeconds = number(a, v);
    else if (a == "--guard") o.guardMs = number(a, v);
    else if (a == "--damage") o.faults.push_back(fault(Fault::Kind::Damage, a, v));
    else if (a == "--drop-ok") o.faults.push_back(fault(Fault::Kind::Drop, a, v));
    else if (a == "--delay-ok") o.faults.push_back(fault(Fault::Kind::Delay, a, v));
    else throw std::invalid_argument("unknown option " + a);
  }
  if (o.path[0].empty() || o.path[1].empty()) throw std::invalid_argument("--a and --b are required");
  // A rate of 0 leaves the line unpaced, so only a rate that is given is range-checked.
  if (o.baud != 0 && (o.baud < 50 || o.baud > 4000000)) throw std::invalid_argument("--baud: 50 to 4000000");
  return o;
}

// Bytes on their way from one end to the other, released at the line's pace.
struct Wire {
  std::deque<char> bytes;
  Clock::time_point holdUntil{};  // a delayed "OK" holds everything behind it
  // Start of the pacing window. release resets it whenever the wire is empty or held, so idle time
  // earns no burst of bytes.
  Clock::time_point paceStart{};
  double released = 0;             // bytes released since paceStart
};

// Command takes AT commands. Dialling and Ringing are the calling and called ends before ATA.
// Online passes bytes over the wire. Escaped takes commands again while the call stays up.
enum class ModemState { Command, Dialling, Ringing, Online, Escaped };

struct End {
  kelvo::PseudoTerminal pty;
  long column = 0;       // bytes of the current line sent over the wire
  std::string held;      // the start of what may be an "OK" line
  long lines = 0;        // lines sent over the wire
  long oks = 0;          // "OK" lines sent over the wire
  // Modem
  ModemState state = ModemState::Command;
  std::string command;   // AT command being typed
  // When the program last wrote a byte. The first "+" of an escape is held only after a guard time
  // of silence since then.
  Clock::time_point lastByte{};
  std::string plus;      // "+" characters held while the escape's guard time runs
  // When the last held "+" arrived. The escape completes a guard time later if no other byte
  // follows.
  Clock::time_point plusAt{};
};

// Joins both ends. wire_[i] carries what end i's program writes toward end 1 - i, while modem
// replies go straight back to the end's own program.
class Line {
 public:
  explicit Line(const Options& o) : o_(o) {
    for (int i = 0; i < 2; ++i) end_[i].pty.linkAs(o.path[i]);
  }

  int masterFd(int i) { return end_[i].pty.masterFd(); }
  const std::string& slave(int i) { return end_[i].pty.slavePath(); }

  // Bytes the program at end `i` wrote.
  void fromProgram(int i, const std::string& bytes) {
    auto now = Clock::now();
    for (char c : bytes) {
      End& e = end_[i];
      // All bytes of one read share one timestamp. An escape whose guard time ran out before this
      // byte completes first, so this byte is then taken as a command.
      if (o_.modem && e.plus.size() == 3 && now - e.plusAt >= guard()) escape(i);
      if (!o_.modem || e.state == ModemState::Online) {
        // Up to three "+" are held. The first is held only after a guard time of silence; the next
        // ones are held whenever they come.
        if (o_.modem && c == '+' && e.plus.size() < 3 && (e.plus.empty() ? now - e.lastByte >= guard() : true)) {
          e.plus.push_back(c);
          e.plusAt = now;
          e.lastByte = now;
          continue;
        }
        // Any other byte, or a fourth "+", cancels the escape. The held "+" go over the wire ahead
        // of it.
        if (!e.plus.empty()) {
          for (char p : e.plus) toWire(i, p);
          e.plus.clear();
        }
        toWire(i, c);
      } else {
        modemByte(i, c);
      }
      e.lastByte = now;
    }
  }

  // Time passes: escapes complete, rings repeat, unanswered calls end, paced bytes go.
  void tick() {
    auto now = Clock::now();
    for (int i = 0; i < 2; ++i) {
      End& e = end_[i];
      if (o_.modem && e.plus.size() == 3 && now - e.plusAt >= guard()) escape(i);
    }
    // The caller gives up after ringSeconds and both modems return to Command. Until then the
    // called end hears RING every 3 seconds, the first 200 ms after the dial, unless --no-answer
    // is given.
    if (o_.modem && calling_ >= 0 && end_[calling_].state == ModemState::Dialling) {
      if (now - dialledAt_ >= seconds(o_.ringSeconds)) {
        end_[calling_].state = ModemState::Command;
        end_[1 - calling_].state = ModemState::Command;
        reply(calling_, "NO CARRIER");
        calling_ = -1;
      } else if (!o_.noAnswer && now >= nextRing_) {
        reply(1 - calling_, "RING");
        nextRing_ = now + seconds(3);
      }
    }
    for (int i = 0; i < 2; ++i) release(i, now);
  }

  // How long poll may sleep before tick() has work.
  int timeoutMs() {
    long t = 1000;
    for (int i = 0; i < 2; ++i) {
      // Queued bytes make poll return at once, or every 2 ms when paced. Held "+" wake it every 20
      // ms, so an escape ends close to its guard time. A call being set up wakes it every 100 ms.
      if (!wire_[i].bytes.empty()) t = std::min(t, o_.baud ? 2L : 0L);
      if (!end_[i].plus.empty()) t = std::min(t, 20L);
    }
    if (calling_ >= 0) t = std::min(t, 100L);
    return static_cast<int>(t);
  }

 private:
  milliseconds guard() const { return milliseconds(o_.guardMs); }

  // "+++" held through its guard time: the modem takes commands again, the call stays up.
  void escape(int i) {
    end_[i].plus.clear();
    end_[i].state = ModemState::Escaped;
    reply(i, "OK");
  }

  // With --quiet nothing is printed here. The line naming the two ends is printed directly by
  // main.
  void say(const std::string& what) {
    if (!o_.quiet) {
      std::printf("%s\n", what.c_str());
      std::fflush(stdout);
    }
  }

  // A modem's result text to its own program.
  void reply(int i, const std::string& text) {
    end_[i].pty.send(text + "\r\n");
    say(std::string(i == 0 ? "a" : "b") + " modem: " + text);
  }

  void modemByte(int i, char c) {
    End& e = end_[i];
    // LF is ignored and CR ends the command. A command keeps at most 80 characters and drops the
    // rest.
    if (c == '\n') return;
    if (c != '\r') {
      if (e.command.size() < 80) e.command.push_back(c);
      return;
    }
    // Spaces are removed and letters raised, so "at d 123" becomes "ATD123". A line that does not
    // start with AT gets no reply.
    std::string cmd;
    for (char k : e.command)
      if (k != ' ') cmd.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(k))));
    e.command.clear();
    if (cmd.rfind("AT", 0) != 0) return;
    say(std::string(i == 0 ? "a" : "b") + " program: " + cmd);
    int other = 1 - i;
    if (cmd.rfind("ATD", 0) == 0) {
      // A dial has no immediate result: CONNECT comes with ATA, and NO CARRIER comes from tick. It
      // is refused as BUSY with --busy, while another call is being set up, or from an end whose
      // call is still up.
      if (o_.busy || calling_ >= 0 || e.state == ModemState::Escaped) {
        reply(i, "BUSY");
        return;
      }
      e.state = ModemState::Dialling;
      end_[other].state = ModemState::Ringing;
      calling_ = i;
      dialledAt_ = Clock::now();
      nextRing_ = dialledAt_ + milliseconds(200);
      return;
    }
    if (cmd == "ATA") {
      // Only the ringing end of a call placed by the other end can answer. Both ends then get
      // CONNECT, the caller first, with the rate when --baud is given, for example "CONNECT 9600".
      if (calling_ == other && e.state == ModemState::Ringing && !o_.noAnswer) {
        std::string connect = "CONNECT" + (o_.baud ? " " + std::to_string(o_.baud) : std::string());
        e.state = end_[other].state = ModemState::Online;
        calling_ = -1;
        reply(other, connect);
        reply(i, connect);
      } else {
        reply(i, "NO CARRIER");
      }
      return;
    }
    if (cmd.rfind("ATH", 0) == 0) {
      // An Online end cannot send ATH, because its bytes go over the wire, so a call is hung up
      // from Escaped or by the caller while Dialling. The other end drops to Command and hears NO
      // CARRIER only if it had been connected.
      bool up = e.state == ModemState::Escaped || e.state == ModemState::Dialling;
      if (up && (end_[other].state == ModemState::Online || end_[other].state == ModemState::Escaped ||
                 end_[other].state == ModemState::Ringing)) {
        bool wasOnline = end_[other].state != ModemState::Ringing;
        end_[other].state = ModemState::Command;
        if (wasOnline) reply(other, "NO CARRIER");
      }
      e.state = ModemState::Command;
      if (calling_ == i) calling_ = -1;
      reply(i, "OK");
      return;
    }
    // ATO outside Escaped falls through to a plain OK.
    if (cmd == "ATO" && e.state == ModemState::Escaped) {
      e.state = ModemState::Online;
      reply(i, "CONNECT");
      return;
    }
    reply(i, "OK");  // ATZ, ATS0=0, ATE0 and the rest
  }

  // A byte the program at end `i` sends over the wire. Lines (up to LF) are counted here
  // for the faults; bytes go on at once, except an "OK" line, held until it is whole.
  void toWire(int i, char c) {
    End& e = end_[i];
    Wire& w = wire_[i];
    // Lines count from 1. The check runs before column advances, so kDamageColumn 10 hits the 11th
    // byte, and a line whose CR or LF sits there is left whole.
    long lineNo = e.lines + 1;
    for (const Fault& f : o_.faults) {
      if (f.kind == Fault::Kind::Damage && f.side == i && f.n == lineNo && e.column == kDamageColumn && c != '\r' &&
          c != '\n') {
        c = c == 'X' ? 'Y' : 'X';
        say(std::string("damaged line ") + std::to_string(lineNo) + " of " + (i == 0 ? "a" : "b"));
      }
    }
    ++e.column;
    if (c == '\n') {
      ++e.lines;
      e.column = 0;
    }
    // Holding starts only with an 'O' as a line's first byte. "OKAY" is held through "OKA" and
    // then goes on unchanged, and an "OK" ended by LF alone is never counted.
    if (e.held.empty() && !(e.column == 1 && c == 'O')) {
      w.bytes.push_back(c);
      return;
    }
    e.held.push_back(c);
    static const std::string kOk = "OK\r\n";
    if (kOk.compare(0, e.held.size(), e.held) != 0) {
      w.bytes.insert(w.bytes.end(), e.held.begin(), e.held.end());
      e.held.clear();
      return;
    }
    if (e.held != kOk) return;
    e.held.clear();
    ++e.oks;
    // Only "OK" lines the program itself sends are counted, not modem replies. A dropped one never
    // reaches the wire. A delay sets holdUntil, which stops the whole wire, so later bytes wait
    // too.
    for (const Fault& f : o_.faults) {
      if (f.side != i || f.n != e.oks) continue;
      if (f.kind == Fault::Kind::Drop) {
        say(std::string("dropped OK ") + std::to_string(e.oks) + " of " + (i == 0 ? "a" : "b"));
        return;
      }
      if (f.kind == Fault::Kind::Delay) {
        w.holdUntil = Clock::now() + milliseconds(f.ms);
        say(std::string("delayed OK ") + std::to_string(e.oks) + " of " + (i == 0 ? "a" : "b"));
      }
    }
    w.bytes.insert(w.bytes.end(), kOk.begin(), kOk.end());
  }

  void release(int i, Clock::time_point now) {
    Wire& w = wire_[i];
    if (w.bytes.empty()) {
      w.paceStart = now;
      w.released = 0;
      return;
    }
    if (now < w.holdUntil) {
      w.paceStart = now;
      w.released = 0;
      return;
    }
    std::size_t n = w.bytes.size();
    if (o_.baud) {
      // Bytes due are the elapsed seconds times baud over 10, less those already released, rounded
      // down. At 9600 baud, 48 bytes are due 50 ms after paceStart.
      double due = duration<double>(now - w.paceStart).count() * static_cast<double>(o_.baud) / 10.0;
      n = std::min(n, static_cast<std::size_t>(std::max(0.0, due - w.released)));
    }
    if (n == 0) return;
    std::string out(w.bytes.begin(), w.bytes.begin() + static_cast<long>(n));
    // send may take fewer bytes than offered. Only those leave the queue and count as released;
    // the rest wait for a later tick.
    std::size_t sent = end_[1 - i].pty.send(out);
    w.bytes.erase(w.bytes.begin(), w.bytes.begin() + static_cast<long>(sent));
    w.released += static_cast<double>(sent);
  }

  const Options& o_;
  End end_[2];
  Wire wire_[2];
  // The end that dialled while its call is still unanswered, or -1 when there is none.
  int calling_ = -1;
  Clock::time_point dialledAt_{}, nextRing_{};
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const std::exception& e) {
    // A bad command line prints the reason and the usage, then exits with 2.
    std::fprintf(stderr, "kelvo-line-sim: %s\n%s", e.what(), kUsage);
    return 2;
  }
  // The line goes when whoever started it goes (a test that crashed, a closed terminal).
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // The stop signals are blocked and read from sigFd instead. They wake poll and end the loop with
  // exit 0 rather than killing the process.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  int sigFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  // A write to a closed end then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  try {
    Line line(o);
    // This line is printed even with --quiet; it pairs each link with its pseudo-terminal.
    std::printf("kelvo-line-sim: %s %s (a) %s %s (b)%s\n", o.path[0].c_str(), line.slave(0).c_str(),
                o.path[1].c_str(), line.slave(1).c_str(), o.modem ? " through two modems" : " on a cable");
    std::fflush(stdout);
    char buf[4096];
    for (;;) {
      pollfd fds[3] = {{sigFd, POLLIN, 0}, {line.masterFd(0), POLLIN, 0}, {line.masterFd(1), POLLIN, 0}};
      int r = ::poll(fds, 3, line.timeoutMs());
      if (r < 0) continue;
      if (fds[0].revents) break;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i + 1].revents & POLLIN)) continue;
        ssize_t n = ::read(line.masterFd(i), buf, sizeof buf);
        if (n > 0) {
          line.fromProgram(i, std::string(buf, static_cast<std::size_t>(n)));
        }
      }
      // tick runs after every wake, whether from a timeout or from input. This lets pacing, rings
      // and escapes move on while no input arrives.
      line.tick();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvo-line-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
