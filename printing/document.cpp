/*
 * Records a print document's drawings page by page and, once spilling is asked for, moves the
 * oldest finished pages into a temporary file that copies of the document share. Each drawing call
 * appends to the current page. startPage and spillAfter push front pages out through spillOldest
 * while more than held_ stay in memory. PageSpill turns a page into bytes, appends them at end_
 * and keeps each page's offset and size, so page() can read any spilled page back by its index.
 */
#include "printing/document.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kelvo::printing {

// The spilled pages of a document and its copies: a temporary file of pages one after
// another, each as the bytes below, in this machine's own byte order (the file lives only
// as long as the process).
class PageSpill {
 public:
  // std::tmpfile can return null; every write then reports false and the pages stay in memory.
  PageSpill() : file_(std::tmpfile()) {}
  ~PageSpill() {
    if (file_) std::fclose(file_);
  }
  PageSpill(const PageSpill&) = delete;
  PageSpill& operator=(const PageSpill&) = delete;

  // Appends a page; false when it could not be written (the caller keeps it).
  bool write(const Page& page) {
    if (!file_) return false;
    std::string bytes;
    putPage(bytes, page);
    // Seeks to end_ before each write because a read moves the file position. On failure end_ and
    // where_ are unchanged, so the next page overwrites the partial bytes, and clearerr lets later
    // calls try again.
    if (std::fseek(file_, end_, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
      std::clearerr(file_);
      return false;
    }
    where_.push_back({end_, bytes.size()});
    end_ += static_cast<long>(bytes.size());
    return true;
  }

  std::size_t pagesWritten() const { return where_.size(); }

  Page read(std::size_t i) const {
    // where_.at throws std::out_of_range for an index that was never written.
    auto [at, size] = where_.at(i);
    std::string bytes(size, '\0');
    if (std::fseek(file_, at, SEEK_SET) != 0 || std::fread(bytes.data(), 1, size, file_) != size)
      throw std::runtime_error("print document: a spilled page could not be read back");
    std::size_t pos = 0;
    return getPage(bytes, pos);
  }

 private:
  template <class T>
  static void put(std::string& out, T v) {
    // Copies the raw bytes of v, so the layout follows this build's type sizes and byte order.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  static void put(std::string& out, const std::string& text) {
    // A text is a 32-bit length followed by its bytes: "AB" becomes four length bytes holding 2,
    // then 'A' and 'B'.
    put(out, static_cast<std::uint32_t>(text.size()));
    out += text;
  }
  template <class T>
  static T get(const std::string& in, std::size_t& pos) {
    T v;
    if (pos + sizeof v > in.size()) throw std::runtime_error("print document: a spilled page is cut short");
    std::memcpy(&v, in.data() + pos, sizeof v);
    pos += sizeof v;
    return v;
  }
  static std::string getText(const std::string& in, std::size_t& pos) {
    auto n = get<std::uint32_t>(in, pos);
    if (pos + n > in.size()) throw std::runtime_error("print document: a spilled page is cut short");
    std::string t = in.substr(pos, n);
    pos += n;
    return t;
  }

  static void putPage(std::string& out, const Page& page) {
    // Layout: a flag byte for the paper, two doubles when it is set, a 32-bit operation count,
    // then each operation as a tag byte and its fields in the order getPage reads them.
    put(out, static_cast<std::uint8_t>(page.paper.has_value()));
    if (page.paper) {
      put(out, page.paper->widthMm);
      put(out, page.paper->heightMm);
    }
    put(out, static_cast<std::uint32_t>(page.ops.size()));
    for (const Operation& op : page.ops) {
      // The tag is the variant index that getPage switches on (0 text, 1 line, 2 bitmap, 3
      // metafile), so reordering Operation's alternatives changes both sides together.
      put(out, static_cast<std::uint8_t>(op.index()));
      if (auto* t = std::get_if<TextOp>(&op)) {
        put(out, t->x), put(out, t->y), put(out, t->text), put(out, t->font.face);
        put(out, t->font.width), put(out, t->font.height);
        // Bold is bit 0, italic bit 1 and underline bit 2; bold with underline gives 5.
        put(out, static_cast<std::uint8_t>(t->font.bold | t->font.italic << 1 | t->font.underline << 2));
        put(out, static_cast<std::uint8_t>(t->align));
      } else if (auto* l = std::get_if<LineOp>(&op)) {
        put(out, l->x1), put(out, l->y1), put(out, l->x2), put(out, l->y2), put(out, l->penWidth);
      } else if (auto* b = std::get_if<BitmapOp>(&op)) {
        put(out, b->x), put(out, b->y), put(out, b->path), put(out, b->width), put(out, b->height);
      } else if (auto* m = std::get_if<MetafileOp>(&op)) {
        put(out, m->path), put(out, static_cast<std::uint8_t>(m->enhanced));
      }
    }
  }

  static Page getPage(const std::string& in, std::size_t& pos) {
    Page page;
    if (get<std::uint8_t>(in, pos)) {
      // Width was written before height, so it is read first.
      double w = get<double>(in, pos);
      page.paper = PaperSize{w, get<double>(in, pos)};
    }
    auto count = get<std::uint32_t>(in, pos);
    page.ops.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      switch (get<std::uint8_t>(in, pos)) {
        case 0: {
          TextOp t;
          // The comma operator reads the fields left to right, in the order putPage wrote them.
          t.x = get<int>(in, pos), t.y = get<int>(in, pos);
          t.text = getText(in, pos), t.font.face = getText(in, pos);
          t.font.width = get<int>(in, pos), t.font.height = get<int>(in, pos);
          auto style = get<std::uint8_t>(in, pos);
          t.font.bold = style & 1, t.font.italic = style & 2, t.font.underline = style & 4;
          t.align = static_cast<Align>(get<std::uint8_t>(in, pos));
          page.ops.emplace_back(std::move(t));
          break;
        }
        case 1: {
          LineOp l;
          l.x1 = get<int>(in, pos), l.y1 = get<int>(in, pos), l.x2 = get<int>(in, pos), l.y2 = get<int>(in, pos);
          l.penWidth = get<int>(in, pos);
          page.ops.emplace_back(l);
          break;
        }
        case 2: {
          BitmapOp b;
          b.x = get<int>(in, pos), b.y = get<int>(in, pos), b.path = getText(in, pos);
          b.width = get<int>(in, pos), b.height = get<int>(in, pos);
          page.ops.emplace_back(std::move(b));
          break;
        }
        case 3: {
          MetafileOp m;
          m.path = getText(in, pos), m.enhanced = get<std::uint8_t>(in, pos) != 0;
          page.ops.emplace_back(std::move(m));
          break;
        }
        // A tag outside 0 to 3 means the bytes read back are not a page written here.
        default: throw std::runtime_error("print document: a spilled page holds an unknown drawing");
      }
    }
    return page;
  }

  std::FILE* file_;
  // File offset where the next page's bytes go.
  long end_ = 0;
  // Offset and byte size of each spilled page, by page index.
  std::vector<std::pair<long, std::size_t>> where_;
};

Document::Document(std::string name, int dpiX, int dpiY) : name_(std::move(name)), dpiX_(dpiX), dpiY_(dpiY) {
  if (dpiX <= 0 || dpiY <= 0) throw std::invalid_argument("print document: resolution must be positive");
}

void Document::startPage() {
  Page p;
  // A new page takes the previous page's paper; the first has none, which means the printer's
  // paper.
  if (!pages_.empty()) p.paper = pages_.back().paper;
  pages_.push_back(std::move(p));
  // Stops when spillOldest fails, which also sets held_ to 0 so later pages are not spilled.
  while (held_ > 0 && pages_.size() > held_ && spillOldest()) {
  }
}

void Document::spillAfter(std::size_t held) {
  held_ = held;
  // A smaller limit spills at once; 0 stops spilling but does not bring spilled pages back.
  while (held_ > 0 && pages_.size() > held_ && spillOldest()) {
  }
}

bool Document::spillOldest() {
  // Pages go out in order and only the oldest: the spilled ones are always the first.
  // A copy of this document shares the file; each appends past what is written.
  if (pages_.size() < 2) return false;
  if (!spill_) spill_ = std::make_shared<PageSpill>();
  // The file must hold exactly this document's spilled pages. If a copy sharing it has appended
  // more, the counts differ and spilling ends for this document.
  if (spill_->pagesWritten() != spilled_ || !spill_->write(pages_.front())) {
    held_ = 0;  // the file cannot take it (a full disk): the pages stay in memory
    return false;
  }
  pages_.erase(pages_.begin());
  ++spilled_;
  return true;
}

Page Document::page(std::size_t i) const {
  // Indexes below spilled_ come from the file, the rest are shifted: with 3 spilled, page(4) is
  // pages_[1].
  if (i < spilled_) return spill_->read(i);
  return pages_.at(i - spilled_);
}

const std::vector<Page>& Document::pages() const {
  if (spilled_ > 0) throw std::logic_error("print document: pages were spilled; read them with page()");
  return pages_;
}

Page& Document::current() {
  // Drawing before any startPage creates the first page here.
  if (pages_.empty()) startPage();
  return pages_.back();
}

void Document::setPaperSize(PaperSize size) { current().paper = size; }

void Document::text(int x, int y, std::string text, const Font& font, Align align) {
  current().ops.emplace_back(TextOp{x, y, std::move(text), font, align});
}

void Document::line(int x1, int y1, int x2, int y2, int penWidth) {
  current().ops.emplace_back(LineOp{x1, y1, x2, y2, penWidth});
}

void Document::bitmap(int x, int y, std::string path, int width, int height) {
  current().ops.emplace_back(BitmapOp{x, y, std::move(path), width, height});
}

void Document::metafile(std::string path, bool enhanced) {
  current().ops.emplace_back(MetafileOp{std::move(path), enhanced});
}

// The whole part of value × resolution / 100; the small allowance keeps 1.15 × 600 from
// becoming 689.
static int dots(double hundredths, int dpi) {
  // Negative values round toward zero through ceil: -0.5 hundredths at 300 dpi gives -1.5, then
  // -1.
  double v = hundredths * dpi / 100.0;
  return static_cast<int>(v < 0 ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
}

int Document::dotsX(double hundredthsOfInch) const { return dots(hundredthsOfInch, dpiX_); }
int Document::dotsY(double hundredthsOfInch) const { return dots(hundredthsOfInch, dpiY_); }

// The pointers point into page.ops, so the page must outlive them; page() returns a copy the
// caller has to keep.
std::vector<const TextOp*> texts(const Page& page) {
  std::vector<const TextOp*> out;
  for (const auto& op : page.ops)
    if (auto* t = std::get_if<TextOp>(&op)) out.push_back(t);
  return out;
}

}  // namespace kelvo::printing
