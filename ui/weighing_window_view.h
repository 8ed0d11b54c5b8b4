// The weighing window in Qt: the form of sixteen rows, the twelve picture buttons, save and
// cancel, the W, T and C buttons and the truck direction picture. Thin: it draws the
// WeighingWindow presenter (field texts, pink for open fields, enabled buttons, focus) and
// forwards the operator's typing, leaving of fields, clicks and the close box. The lists
// (search, pending, look-up) are modal dialogs that read only the rows they show.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <string>

#include "ui/weight_capture_view.h"
#include "weighing/weighing_window.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;
class QAbstractButton;

namespace kelvo::ui {

class WeighingWindowView final : public QDialog, public weighing::WeighingView {
 public:
  explicit WeighingWindowView(Runtime& rt, QWidget* parent = nullptr);
  ~WeighingWindowView() override;

  void run(weighing::WeighingWindow& w) override;
  bool chooseFromList(const weighing::ListSpec& listSpec) override;
  void searchDialog(weighing::WeighingWindow& w, const weighing::ListSpec& listSpec) override;
  CaptureWindow& captureWindow() override { return capture_; }

  // For tests: the field showing `variable`, the button of `b`.
  QLineEdit* fieldWidget(const std::string& variable) const;
  QAbstractButton* buttonWidget(weighing::Button b) const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void build();
  void draw();
  void press(weighing::Button b, bool rightClick = false);
  void left(const std::string& variable);

  Runtime& rt_;
  weighing::WeighingWindow* w_ = nullptr;
  WeightCaptureView capture_;
  std::map<std::string, QLineEdit*> fields_;
  std::map<std::string, QLabel*> labels_;  // display-only values and captions
  std::map<weighing::Button, QAbstractButton*> buttons_;
  QToolButton* direction_ = nullptr;
  bool validating_ = false;
  int drawn_ = -1;
};

}  // namespace kelvo::ui
