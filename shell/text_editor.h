// The text editor (the main window's command TEXTEDIT) for the site's layout files: ticket
// scripts, report definitions, the export definition. The file's bytes are code page 874 with
// CR LF line ends and a closing 0x1A; an edit keeps all three, and a save goes through a
// temporary file and a rename, so a full disk never leaves half a layout.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/runtime.h"

namespace kelvo {

class TextEditorWindow {
 public:
  virtual ~TextEditorWindow() = default;
  // A file chooser for an existing file. Nothing when none was chosen.
  virtual std::optional<std::filesystem::path> chooseFile(const std::string& title, const std::filesystem::path& dir,
                                                          const std::string& filterName,
                                                          const std::string& pattern) = 0;
  // The editing dialog, captioned `caption`, on `text` (code page 874, lines ended by "\n").
  // The edited text after "SAVE"; nothing after "CANCEL" or the close box.
  virtual std::optional<std::string> edit(const std::string& caption, const std::string& text) = 0;
};

// A text file as the editor shows it: the closing 0x1A dropped, CR LF read as "\n".
struct EditedText {
  std::string text;
  bool crlf = false;  // the file's lines end in CR LF
};
// Nothing when the file cannot be read or holds bytes that are not code page 874 text
// (a file in another encoding is not edited: saving it would garble it).
std::optional<EditedText> readEditedText(const std::filesystem::path& file);
// Writes `text` back with the file's line ends and one closing 0x1A. False when it cannot.
bool saveEditedText(const std::filesystem::path& file, const EditedText& text);

void runTextEditor(Runtime& rt, TextEditorWindow& window);

}  // namespace kelvo
