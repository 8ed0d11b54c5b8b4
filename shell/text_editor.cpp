/*
 * Lets the operator pick a text file under the CDRV2 directory, edit it and save it back. Reading
 * strips one closing 0x1A and every CR LF pair, and remembers whether the file used CR LF. Saving
 * puts the line ends back and always closes the file with one 0x1A. A file whose bytes are not
 * code page 874 text is refused before the editor opens.
 */
#include "shell/text_editor.h"

#include <fstream>
#include <sstream>

#include "core/cp874.h"
#include "core/text.h"

namespace kelvo {

namespace fs = std::filesystem;

std::optional<EditedText> readEditedText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string bytes = ss.str();
  // Only one trailing 0x1A is dropped; a second one stays in the text.
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  try {
    // The conversion only tests the bytes; its result is discarded and the text stays in code page
    // 874.
    toUtf8(bytes);
  } catch (const TextConversionError&) {
    return std::nullopt;
  }
  EditedText t;
  t.crlf = bytes.find("\r\n") != std::string::npos;
  if (t.crlf) {
    t.text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) t.text.push_back(bytes[i]);
  } else {
    t.text = std::move(bytes);
  }
  return t;
}

bool saveEditedText(const fs::path& file, const EditedText& t) {
  std::string bytes;
  bytes.reserve(t.text.size() + t.text.size() / 16 + 1);
  for (char c : t.text) {
    // When the file held any CR LF, every "\n" gets a CR, so mixed line ends all come back as CR
    // LF.
    if (c == '\n' && t.crlf) bytes.push_back('\r');
    bytes.push_back(c);
  }
  bytes.push_back('\x1A');
  try {
    writeFileAtomically(file.string(), bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void runTextEditor(Runtime& rt, TextEditorWindow& window) {
  std::optional<fs::path> file = window.chooseFile(
      "  TORVA Text Editot", rt.paths().resolve(rt.vars().text("CDRV2")), "TextFile", "*.txt");
  if (!file) return;
  std::optional<EditedText> text = readEditedText(*file);
  std::string name = toCp874Lossy(file->string());
  if (!text) {
    rt.messages().stop(tis("อ่านแฟ้ม ") + name + tis(" ไม่ได้ หรือไม่ใช่แฟ้มข้อความภาษาไทย"), "  TORVA Text Editot");
    return;
  }
  std::optional<std::string> edited = window.edit(name, text->text);
  if (!edited) return;
  text->text = *edited;
  if (!saveEditedText(*file, *text))
    rt.messages().stop(tis("บันทึกแฟ้ม ") + name + tis(" ไม่ได้ แฟ้มเดิมยังอยู่ครบ"), "  TORVA Text Editot");
}

}  // namespace kelvo
