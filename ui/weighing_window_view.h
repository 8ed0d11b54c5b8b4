// The weighing window in Qt: the form of sixteen rows, the twelve picture buttons, save and
// cancel, the W, T and C buttons and the truck direction picture. Thin: it draws the
// WeighingWindow presenter (field texts, pink for open fields, enabled buttons, focus) and
// forwards the operator's typing, leaving of fields, clicks and the close box. The lists
// (search, pending) are modal dialogs that read only the rows they show; the code fields'
// look-ups are the code table browser (browseCodeTable) in look-up mode.
//
// Keys: Tab/Enter move to the next open field through its validation, Shift+Tab back; F2
// opens the look-up of a code field; the function keys of the buttons are in their
// tooltips (functionKeys() lists them); Escape cancels an entry after a question, or
// closes the window while browsing.
//
// Under the form, the pictures of the weighing shown as thumbnails; a click enlarges one.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/code_table_views.h"
#include "ui/masked_field.h"
#include "ui/weight_capture_view.h"
#include "weighing/weighing_window.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QHBoxLayout;
class QPushButton;
class QAbstractButton;

namespace kelvo::ui {

class MaskedField;
class LiveWeightView;

class WeighingWindowView final : public QDialog, public weighing::WeighingView {
 public:
  explicit WeighingWindowView(Runtime& rt, QWidget* parent = nullptr);
  ~WeighingWindowView() override;

  void run(weighing::WeighingWindow& w) override;
  bool chooseFromList(const weighing::ListSpec& listSpec) override;
  void searchDialog(weighing::WeighingWindow& w, const weighing::ListSpec& listSpec) override;
  CaptureWindow& captureWindow() override { return capture_; }
  CodeTableWindows& codeTableWindows() override { return codeWindows_; }

  // For tests: the field showing `variable`, the button of `b`.
  MaskedField* fieldWidget(const std::string& variable) const;
  QAbstractButton* buttonWidget(weighing::Button b) const;
  LiveWeightView* liveWeight() const { return live_; }
  // The window's function keys and what they press (for the tooltips and the help).
  struct FunctionKey {
    QKeyCombination key;
    weighing::Button button;
  };
  static const std::vector<FunctionKey>& functionKeys();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void build();
  void draw();
  void press(weighing::Button b, bool rightClick = false);
  bool left(const std::string& variable);
  bool stepFrom(const std::string& variable, bool forward);
  void lookUpKey(const std::string& variable);
  void applyFocus();
  void drawPhotos();
  void enlargePhoto(const QString& file);
  bool leaveFocusedField();
  void pressKey(weighing::Button b);

  Runtime& rt_;
  weighing::WeighingWindow* w_ = nullptr;
  WeightCaptureView capture_;
  ui::QtCodeTableWindows codeWindows_;
  LiveWeightView* live_ = nullptr;
  std::map<std::string, MaskedField*> fields_;
  std::map<std::string, QLabel*> labels_;  // display-only values and captions
  std::map<weighing::Button, QAbstractButton*> buttons_;
  QToolButton* direction_ = nullptr;
  QHBoxLayout* photoStrip_ = nullptr;
  std::vector<QToolButton*> thumbnails_;
  std::vector<std::filesystem::path> photosShown_;
  bool validating_ = false;
  int drawn_ = -1;
  int focusApplied_ = -1;
  std::string invalidField_;  // left by a click with a failed validation
};

}  // namespace kelvo::ui
