// A print document as a recording: pages of drawing operations in printer dots (text with
// a font, left, right-ending or centred; lines with a pen width; bitmaps), each
// page with its paper size. The logic records; a PrintJob (ui/) plays the recording onto a
// printer, a PDF file or the preview, as often as the preview repaints, without the logic
// running again. Tests read the recording for positions and texts.
//
// Coordinates are dots of the document's resolution, from the top left corner of the
// printable page. Texts are code-page-874 bytes, as everywhere in the system. Recording
// costs one vector append per operation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvo::printing {

// A font as the settings give it: a face name (Windows names such as "EucrosiaUPC" go
// through the Thai font aliases), the average character width and the height in dots. A
// negative height is the character height, a positive one the cell height (character and
// internal leading), as the settings store them; a width of 0 is the face's own width.
struct Font {
  std::string face;
  int width = 0;
  int height = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// Where a text stands relative to its x: Left begins at x, Right ends at x, Center is
// centred on x. A Right or Center text that would begin left of the page edge begins at 0.
enum class Align { Left, Right, Center };

struct TextOp {
  int x = 0, y = 0;  // y is the top of the text
  std::string text;
  Font font;
  Align align = Align::Left;
  friend bool operator==(const TextOp&, const TextOp&) = default;
};

// A solid black line.
struct LineOp {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int penWidth = 1;
  friend bool operator==(const LineOp&, const LineOp&) = default;
};

// A picture file (BMP, PNG, JPEG...) with its top left corner at (x, y); width and height
// 0 draw it at its own size, one pixel to the dot.
struct BitmapOp {
  int x = 0, y = 0;
  std::string path;  // a real file path
  int width = 0, height = 0;
  friend bool operator==(const BitmapOp&, const BitmapOp&) = default;
};

// A Windows metafile, classic (WMF) or enhanced (EMF), played on the page at its own
// coordinates: where and how large its header says it is drawn.
struct MetafileOp {
  std::string path;  // a real file path
  bool enhanced = false;
  friend bool operator==(const MetafileOp&, const MetafileOp&) = default;
};

using Operation = std::variant<TextOp, LineOp, BitmapOp, MetafileOp>;

// A user-defined paper size.
struct PaperSize {
  double widthMm = 0;
  double heightMm = 0;
  friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

struct Page {
  std::optional<PaperSize> paper;  // none: the printer's paper
  std::vector<Operation> ops;
  friend bool operator==(const Page&, const Page&) = default;
};

class PageSpill;

class Document {
 public:
  // `name` is the job's name in the printer queue ("TICKET PRINTING").
  Document(std::string name, int dpiX, int dpiY);

  const std::string& name() const { return name_; }
  int dpiX() const { return dpiX_; }
  int dpiY() const { return dpiY_; }
  bool landscape() const { return landscape_; }
  void setLandscape(bool on) { landscape_ = on; }

  // Begins a new page, with the paper size of the page before it. Drawing before the
  // first startPage() begins the first page.
  void startPage();
  // The paper of the current page and of the pages after it.
  void setPaperSize(PaperSize size);

  void text(int x, int y, std::string text, const Font& font, Align align = Align::Left);
  void line(int x1, int y1, int x2, int y2, int penWidth);
  void bitmap(int x, int y, std::string path, int width = 0, int height = 0);
  void metafile(std::string path, bool enhanced);

  // A file handed to the printer as it is (printer commands, a form), before the pages;
  // only for a job that takesRawData().
  void raw(std::string path) { rawFiles_.push_back(std::move(path)); }
  const std::vector<std::string>& rawFiles() const { return rawFiles_; }

  // Something left out of the print (a missing picture, a drawing the printer cannot take)
  // for the caller's log.
  void note(std::string text) { notes_.push_back(std::move(text)); }
  const std::vector<std::string>& notes() const { return notes_; }

  // Long documents (reports of hundreds of pages) need not be held whole: with spilling on,
  // a finished page beyond the newest `held` goes to a private temporary file (unlinked at
  // once, gone with the last copy of the document) and is read back when it is played, so
  // memory stays flat in the number of pages. Where the file cannot be written (a full
  // disk), pages simply stay in memory. Off unless asked for.
  void spillAfter(std::size_t held);

  std::size_t pageCount() const { return spilled_ + pages_.size(); }
  // Page `i` (0-based), read back from the temporary file when it was spilled.
  Page page(std::size_t i) const;
  // Every page in memory, for a document that spilled none (std::logic_error otherwise).
  const std::vector<Page>& pages() const;
  bool empty() const { return pageCount() == 0; }

  // Dots from hundredths of an inch (ticket scripts) and millimetres, whole part.
  int dotsX(double hundredthsOfInch) const;
  int dotsY(double hundredthsOfInch) const;

 private:
  Page& current();

  std::string name_;
  int dpiX_, dpiY_;
  bool landscape_ = false;
  bool spillOldest();

  std::vector<Page> pages_;  // the pages after the spilled ones
  std::size_t held_ = 0;     // 0: spilling off
  std::size_t spilled_ = 0;  // the first pages, in the spill file
  std::shared_ptr<PageSpill> spill_;
  std::vector<std::string> rawFiles_;
  std::vector<std::string> notes_;
};

// The texts of a page in recording order, for tests and logs.
std::vector<const TextOp*> texts(const Page& page);

}  // namespace kelvo::printing
