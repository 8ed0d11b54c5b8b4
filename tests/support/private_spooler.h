// A CUPS spooler of the test's own: cupsd started from a private configuration in a
// temporary directory (its socket, spool, logs and state all in there), with cups-pdf
// queues whose PDFs land in that directory too. No system service is used or touched.
// This process is pointed at it (CUPS_SERVER), so libcups and Qt's print support see its
// queues and nothing else.
//
// cups-pdf reads its settings from a fixed place under /etc/cups; the daemon therefore
// runs in a mount namespace of its own in which the private cups-pdf.conf is laid over
// that file, unseen by the rest of the machine. Needs root (cups-pdf runs as root under
// cupsd, and so does unshare), as the machines that run the tests are.
//
// Starting costs about a second; a test program starts one and shares it between its
// tests. A job through cups-pdf takes a second or two (ghostscript).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::test {

class PrivateSpooler {
 public:
  PrivateSpooler();
  ~PrivateSpooler();
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // Whether the daemon answers; otherwise problem() says why.
  bool running() const { return running_; }
  const std::string& problem() const { return problem_; }

  // Queue administration, as a site administrator does it with lpadmin and friends.
  bool addPdfQueue(const std::string& name);
  bool removeQueue(const std::string& name);
  bool stopQueue(const std::string& name);   // cupsdisable: accepts, prints nothing
  bool startQueue(const std::string& name);  // cupsenable

  // Waits (up to `seconds`) until the spooler has no job left to do, then returns the PDF
  // files cups-pdf wrote since the last call, oldest first.
  std::vector<std::filesystem::path> newPdfs(int seconds = 60);
  // The spooler's directory: configuration, logs (log/error_log) and the PDFs (pdf/).
  const std::filesystem::path& dir() const { return dir_; }

 private:
  bool admin(const std::vector<std::string>& argv);

  std::filesystem::path dir_;
  std::string socket_;
  int pid_ = -1;
  bool running_ = false;
  std::string problem_;
  std::vector<std::filesystem::path> seen_;
};

}  // namespace kelvo::test
