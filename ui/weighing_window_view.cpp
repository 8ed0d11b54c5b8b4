/*
 * Shows the weighing form as a modal Qt dialog over a weighing::WeighingWindow, which holds the
 * rules. run attaches the window, builds the grid of masked fields, labels and buttons, draws it
 * and executes the dialog. Every button, function key, field exit, step and look-up goes to the
 * window first and then calls draw, which copies the window's texts, field states, enabled
 * buttons, photos and focus request back into the widgets. validating_ blocks re-entry while a
 * field is being checked, and invalidField_ keeps a field that failed so that the next button
 * checks it again. RecordList serves code lists and the search.
 */
#include "ui/weighing_window_view.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/runtime.h"
#include "devices/sounds.h"
#include "ui/live_weight_view.h"
#include "ui/masked_field.h"
#include "weighing/form_variables.h"
#include "storage/work_areas.h"
#include "ui/bitmaps.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

using weighing::Button;

namespace {

// Converts this file's Thai literals, which are UTF-8, into QString; text from the runtime is
// CP874 and goes through qs instead.
QString t(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

// With a null style the label is drawn as Qt draws it. With a style the background is filled as
// well, so the style's background colour shows.
QLabel* caption(const QString& text, const char* style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  if (style) {
    l->setStyleSheet(style);
    l->setAutoFillBackground(true);
  }
  return l;
}

// A list of records in a modal dialog. Only the rows on screen are read: the table stands
// on the highlighted row, the rows above and below are read around it on every move.
class RecordList final : public QDialog {
 public:
  RecordList(Runtime& rt, const weighing::ListSpec& listSpec, QWidget* parent) : QDialog(parent), rt_(rt), spec_(listSpec) {
    setModal(true);
    setWindowTitle(qs(listSpec.title));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(kRows, static_cast<int>(listSpec.columns.size()), this);
    QStringList heads;
    for (const auto& c : listSpec.columns) heads << qs(c.header);
    table_->setHorizontalHeaderLabels(heads);
    table_->horizontalHeader()->setStyleSheet("QHeaderView::section { color: white; background: red; }");
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setStyleSheet("QTableWidget::item:selected { background: rgb(0,255,0); color: black; }");
    // The filter sees the arrow, page and Enter keys before the table does, so moves happen in the
    // work area and not only in the table's selection.
    table_->installEventFilter(this);
    layout->addWidget(table_);
    search_ = new QLineEdit(this);
    search_->setMaxLength(20);
    search_->setVisible(false);
    layout->addWidget(search_);
    auto* row = new QHBoxLayout;
    auto* select = new QPushButton(t("เ&ลือก"), this);
    select->setToolTip(qs(listSpec.selectTooltip));
    auto* top = new QPushButton(t("&บนสุด"), this);
    top->setToolTip(t("ไปตำแหน่งบนสุดของแฟ้มข้อมูล"));
    auto* bottom = new QPushButton(t("&ล่างสุด"), this);
    bottom->setToolTip(t("ไปตำแหน่งล่างสุดของแฟ้มข้อมูล"));
    row->addWidget(select);
    row->addWidget(top);
    row->addWidget(bottom);
    row->addStretch();
    layout->addLayout(row);
    auto* status = new QLabel(qs(listSpec.statusText), this);
    layout->addWidget(status);
    connect(select, &QPushButton::clicked, this, [this] { choose(); });
    // Top and bottom move the work area and then fill again, so the record reached lands on the
    // top row.
    connect(top, &QPushButton::clicked, this, [this] {
      area()->goTop();
      fill();
    });
    connect(bottom, &QPushButton::clicked, this, [this] {
      area()->goBottom();
      fill();
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
      moveToRow(r);
      choose();
    });
    // A single click only moves the work area to that row's record; the rows on screen stay the
    // same.
    connect(table_, &QTableWidget::cellClicked, this, [this](int r, int) { moveToRow(r); });
    resize(640, 420);
  }

  void withSearch(weighing::WeighingWindow& w) {
    search_->setVisible(true);
    // w is captured by reference, so the window must outlive this dialog, as it does in
    // searchDialog, where both are on the call stack.
    connect(search_, &QLineEdit::editingFinished, this, [this, &w] {
      // editingFinished is also emitted when the field loses focus, which can happen while a
      // search runs; the flag keeps a second search from starting inside the first.
      if (searching_) return;
      searching_ = true;
      w.findNextMatch(fromQt(search_->text()));
      fill();
      searching_ = false;
    });
  }

  bool chosen() const { return chosen_; }
  // Reads up to kRows records, starting at the current record, and remembers each record number in
  // rows_ so that a clicked row can be found again. It then goes back to the starting record, so
  // the work area ends where it began. A missing area, or one at end of file, leaves the table
  // blank and rows_ empty.
  void fill() {
    WorkArea* a = area();
    table_->clearContents();
    rows_.clear();
    if (!a || a->eof()) return;
    std::uint32_t current = a->recno();
    // The current record on the top row, the rows after it below.
    for (int r = 0; r < kRows && !a->eof(); ++r) {
      rows_.push_back(a->recno());
      for (std::size_t c = 0; c < spec_.columns.size(); ++c) {
        auto* item = new QTableWidgetItem(qs(spec_.columns[c].text()));
        // Deleted records stay in the list but are shown in red.
        if (a->deleted()) item->setForeground(QColor(255, 0, 0));
        if (spec_.columns[c].rightAligned) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, static_cast<int>(c), item);
      }
      a->skip(1);
    }
    a->goTo(current);
    // Row 0 always holds the current record, so that is the row selected.
    table_->selectRow(0);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == table_ && e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      WorkArea* a = area();
      if (!a) return false;
      // Down and Up move one record, PageDown and PageUp move kRows records, and any other key
      // leaves step at 0. PageDown therefore makes the record just below the last row on screen
      // the new top row.
      long step = k->key() == Qt::Key_Down ? 1 : k->key() == Qt::Key_Up ? -1 : k->key() == Qt::Key_PageDown ? kRows
                  : k->key() == Qt::Key_PageUp ? -kRows : 0;
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        choose();
        return true;
      }
      if (step != 0) {
        a->skip(step);
        // Moving past the end puts the list on the last record instead of showing an empty table.
        if (a->eof()) a->goBottom();
        fill();
        return true;
      }
    }
    return QDialog::eventFilter(o, e);
  }

 private:
  static constexpr int kRows = 15;
  // Looked up by alias on each use, and null when that alias is not open; fill, choose and the key
  // filter all check for null.
  WorkArea* area() { return workAreas(rt_).find(spec_.alias); }
  // rows_ maps table rows to the record numbers that fill last read. A blank row near the end of
  // the file has no entry and is ignored.
  void moveToRow(int r) {
    if (r >= 0 && static_cast<std::size_t>(r) < rows_.size()) area()->goTo(rows_[static_cast<std::size_t>(r)]);
  }
  // Choosing needs a current record; at end of file the dialog stays open.
  void choose() {
    if (area() && !area()->eof()) {
      chosen_ = true;
      accept();
    }
  }

  Runtime& rt_;
  weighing::ListSpec spec_;
  QTableWidget* table_ = nullptr;
  QLineEdit* search_ = nullptr;
  // Record numbers of the rows on screen, top row first, as fill read them.
  std::vector<std::uint32_t> rows_;
  // Set only by choose and read by chooseFromList after exec.
  bool chosen_ = false;
  bool searching_ = false;
};

// "  [F10]": the function key of a button, for its tooltip.
QString keyHint(Button b) {
  // The out buttons share the in buttons' keys, because F7 and F8 act on whichever row is still
  // waiting. The weigh-out button's hint therefore reads [F7].
  if (b == Button::WeighOut) b = Button::WeighIn;
  if (b == Button::TareOut) b = Button::TareIn;
  // Escape reaches the dialog's reject and not a shortcut, so these two buttons are not in
  // functionKeys.
  if (b == Button::Exit || b == Button::Cancel) return QStringLiteral("  [Esc]");
  for (const auto& k : WeighingWindowView::functionKeys())
    if (k.button == b) return "  [" + QKeySequence(k.key).toString(QKeySequence::NativeText) + "]";
  return {};
}

// The masked entry of a form field: its picture, kind and width.
MaskedEntry entryOf(const std::string& var) {
  // Only these fields have a picture. Every other field gets an empty picture and is limited by
  // its kind and width alone.
  static const std::map<std::string, const char*> kPictures = {
      {"CSAY01", "@!"}, {"CSAY02", "@!"}, {"CSAY03", "9"},        {"CSAY04", "@!"},       {"CSAY05", "!"},
      {"CSAY06", "@!"}, {"CSAY07", "@!"}, {"CSAY21", "99:99:99"}, {"CSAY25", "99:99:99"}};
  // var must name a form field, because f is dereferenced without a check.
  const weighing::FormField* f = weighing::formField(var);
  // The field's type letter chooses the kind: N gives a number, D a date, and any other letter
  // text.
  MaskedEntry::Kind kind = f->type == 'N' ? MaskedEntry::Kind::Number
                           : f->type == 'D' ? MaskedEntry::Kind::Date
                                            : MaskedEntry::Kind::Text;
  auto it = kPictures.find(var);
  // A number field takes digits up to its width; the window formats it with its picture.
  return MaskedEntry(it == kPictures.end() ? "" : it->second, kind, f->width, f->decimals);
}

// The print button: a right click prints the alternative ticket.
class PictureButton final : public QToolButton {
 public:
  using QToolButton::QToolButton;
  // Set only on the print button. The other picture buttons leave it empty and treat a right click
  // like any tool button.
  std::function<void()> rightClicked;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // A disabled button ignores right clicks just as it ignores left ones. The right press never
    // reaches QToolButton, so it does not also press the button.
    if (e->button() == Qt::RightButton && rightClicked && isEnabled()) {
      rightClicked();
      return;
    }
    QToolButton::mousePressEvent(e);
  }
};

}  // namespace

// Nothing is laid out here; the widgets are made by build, when run attaches a window.
WeighingWindowView::WeighingWindowView(Runtime& rt, QWidget* parent)
    : QDialog(parent), rt_(rt), capture_(this), codeWindows_(this) {
  setModal(true);
}

WeighingWindowView::~WeighingWindowView() = default;

// Returns null for a variable that build gave no field; many form variables are shown as labels
// instead.
MaskedField* WeighingWindowView::fieldWidget(const std::string& variable) const {
  auto it = fields_.find(variable);
  return it == fields_.end() ? nullptr : it->second;
}

QAbstractButton* WeighingWindowView::buttonWidget(Button b) const {
  auto it = buttons_.find(b);
  return it == buttons_.end() ? nullptr : it->second;
}

// Lays out the whole form on one grid: columns 0 to 6 hold the form, and column 7 holds the live
// weights. Each field's validator, stepper and look-up call back into left, stepFrom and
// lookUpKey, so the window hears of every exit, step and F2 press.
void WeighingWindowView::build() {
  setWindowTitle(qs(w_->title()));
  auto* grid = new QGridLayout(this);
  auto field = [&](const char* var, int row, int col, int span = 1, Qt::Alignment align = Qt::AlignLeft) {
    MaskedField* f = new MaskedField(entryOf(var), this);
    f->setAlignment(align | Qt::AlignVCenter);
    f->setObjectName(var);
    fields_[var] = f;
    grid->addWidget(f, row, col, 1, span);
    std::string name = var;
    f->setValidator([this, name](MaskedField&) { return left(name); });
    f->setStepper([this, name](MaskedField&, bool forward) { return stepFrom(name, forward); });
    // Only code fields get the F2 look-up and its tooltip.
    if (weighing::WeighingWindow::isCodeField(name)) {
      f->setLookUp([this, name](MaskedField&) { lookUpKey(name); });
      f->setToolTip(t("F2: เปิดตารางรหัส"));
    }
    f->setRefusedSound([this] { playBeep(rt_); });
    // Wide enough for the whole field in the dialog font: nothing typed is hidden.
    f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QLatin1Char('W')) *
                           static_cast<int>(std::min<std::size_t>(f->entry().length(), 14)) + 12);
    return f;
  };
  auto label = [&](const char* var, int row, int col, int span = 1, const char* style = nullptr) {
    auto* l = caption(QString(), style, this);
    labels_[var] = l;
    grid->addWidget(l, row, col, 1, span);
    return l;
  };
  auto text = [&](const std::string& cp874) { return qs(cp874); };
  // Captions taken from settings are read from the runtime variables when the form is built, so a
  // later change shows only when the form is built again.
  auto setting = [&](const char* v) { return qs(rt_.vars().text(v)); };
  auto button = [&](Button b, const QString& label, const QString& tip, int row, int col) {
    auto* btn = new QPushButton(label, this);
    btn->setToolTip(tip + keyHint(b));
    buttons_[b] = btn;
    grid->addWidget(btn, row, col);
    // Every button goes through press, which first checks the field being left.
    connect(btn, &QPushButton::clicked, this, [this, b] { press(b); });
    return btn;
  };

  grid->addWidget(caption(t("ทะเบียนรถ"), nullptr, this), 0, 0);
  field("CSAY01", 0, 1, 2);
  button(Button::Pending, "C", t("รายการรถรอการชั่งออก"), 0, 3);
  grid->addWidget(caption(t("ข้อมูล"), "color: white; background: blue;", this), 0, 4);
  label("CSAY15", 0, 5);
  label("CSSAY3", 0, 6, 1, "color: black; background: yellow;");
  grid->addWidget(caption(t("ประเภทการชั่ง"), nullptr, this), 1, 0);
  field("CSAY02", 1, 1);
  label("CSAY11", 1, 2, 3);
  // CSAY03 and CSAY05 take one character each, which matches their one-place pictures.
  field("CSAY03", 1, 5, 1, Qt::AlignCenter)->setMaxLength(1);
  grid->addWidget(caption(t("รหัสบริษัท"), nullptr, this), 2, 0);
  field("CSAY04", 2, 1);
  label("CSAY12", 2, 2, 3);
  field("CSAY05", 2, 5, 1, Qt::AlignCenter)->setMaxLength(1);
  grid->addWidget(caption(t("รหัสสินค้า"), nullptr, this), 3, 0);
  field("CSAY06", 3, 1);
  label("CSAY13", 3, 2, 3);
  grid->addWidget(caption(setting("CTABLE"), nullptr, this), 4, 0);
  field("CSAY07", 4, 1);
  label("CSAY14", 4, 2, 3);
  grid->addWidget(caption(setting("CREMARK1"), nullptr, this), 5, 0);
  field("CSAY08", 5, 1, 2);
  label("CSSAY1", 5, 3);
  field("CSAY16", 5, 4, 1, Qt::AlignRight);
  grid->addWidget(caption(setting("CREMARK2"), nullptr, this), 6, 0);
  field("CSAY09", 6, 1, 2);
  label("CSSAY2", 6, 3);
  field("CSAY17", 6, 4, 1, Qt::AlignRight);
  // The direction button is kept in buttons_ like the others, so draw enables it by the same rule;
  // draw also picks its truck picture.
  direction_ = new QToolButton(this);
  direction_->setToolTip(t("ทิศทางวิ่งของรถ") + keyHint(Button::Direction));
  direction_->setIconSize(QSize(96, 48));
  grid->addWidget(direction_, 6, 5, 2, 2);
  buttons_[Button::Direction] = direction_;
  connect(direction_, &QToolButton::clicked, this, [this] { press(Button::Direction); });
  grid->addWidget(caption(setting("CREMARK3"), nullptr, this), 7, 0);
  field("CSAY10", 7, 1, 2);
  grid->addWidget(caption(t("อัตราภาษี"), nullptr, this), 7, 3);
  field("CSAY18", 7, 4, 1, Qt::AlignRight);
  const char* heads[] = {"รายการ", "เลขลำดับที่", "วันที่", "เวลา", "น้ำหนัก"};
  for (int i = 0; i < 5; ++i) grid->addWidget(caption(t(heads[i]), "color: white; background: red;", this), 8, i);
  grid->addWidget(caption(t("เข้า"), "color: black; background: rgb(0,255,0);", this), 9, 0);
  grid->addWidget(caption(t("ออก"), "color: black; background: rgb(0,255,0);", this), 10, 0);
  // Row 9 is the weigh-in row and row 10 the weigh-out row. The four columns follow the headings
  // above: number, date, time and weight, so CSAY21 and CSAY25 are the times.
  const char* rows[2][4] = {{"CSAY19", "CSAY20", "CSAY21", "CSAY22"}, {"CSAY23", "CSAY24", "CSAY25", "CSAY26"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) field(rows[r][c], 9 + r, 1 + c, 1, Qt::AlignCenter);
  button(Button::WeighIn, "W", t("อ่านน้ำหนักจากเครื่องชั่ง"), 9, 5);
  button(Button::TareIn, "T", t("ใช้น้ำหนักจากประวัติรถ"), 9, 6);
  button(Button::WeighOut, "W", t("อ่านน้ำหนักจากเครื่องชั่ง"), 10, 5);
  button(Button::TareOut, "T", t("ใช้น้ำหนักจากประวัติรถ"), 10, 6);

  // Rows 12-16: the picture buttons on the left, two columns of amounts, save and cancel.
  auto* pictures = new QGridLayout;
  const struct {
    Button b;
    const char* file;
    const char* tip;
  } pics[] = {{Button::Prev, "prev.bmp", "บัตรชั่งก่อนหน้านี้"},          {Button::Next, "next.bmp", "บัตรชั่งใบถัดไป"},
              {Button::First, "top.bmp", "บัตรชั่งใบแรกสุด"},             {Button::Last, "bottom.bmp", "บัตรชั่งใบหลังสุด"},
              {Button::Two, "Method1.bmp", "บันทึกการชั่งแบบ 2 ครั้ง"},     {Button::Single, "Method2.bmp", "บันทึกการชั่งแบบ 1 ครั้ง"},
              {Button::Edit, "config.bmp", "แก้ไขข้อมูลบัตรชั่ง"},          {Button::Delete, "del.bmp", "สั่งลบบัตรชั่งนี้"},
              {Button::Search, "inspsma.bmp", "ค้นหาบัตรชั่ง"},            {Button::Print, "report.bmp", "พิมพ์บัตรชั่ง"},
              {Button::Calc, "calc.bmp", "เครื่องคิดเลข"},                {Button::Exit, "door.bmp", "ออกจากการชั่ง"}};
  // Twelve pictures, four to a row: i / 4 gives the row and i % 4 the column, so Search (i = 8)
  // sits at row 2, column 0.
  for (int i = 0; i < 12; ++i) {
    auto* b = new PictureButton(this);
    b->setIcon(QIcon(sitePicture(rt_, std::string("bitmaps\\") + pics[i].file)));
    b->setIconSize(QSize(34, 34));
    b->setToolTip(t(pics[i].tip) + keyHint(pics[i].b));
    b->setObjectName(pics[i].file);
    Button which = pics[i].b;
    connect(b, &QToolButton::clicked, this, [this, which] { press(which); });
    // Only Print acts on a right click, through press with rightClick set to true.
    if (which == Button::Print) b->rightClicked = [this] { press(Button::Print, true); };
    buttons_[which] = b;
    pictures->addWidget(b, i / 4, i % 4);
  }
  // The picture grid covers rows 11 to 15 of the first two columns.
  grid->addLayout(pictures, 11, 0, 5, 2);
  const struct {
    const char* caption;
    const char* setting;
    const char* var;
    int row, col;
  } amounts[] = {{"จำนวนเงิน", nullptr, "CSAY32", 11, 2}, {"น้ำหนักสุทธิ", nullptr, "CSAY27", 11, 4},
                 {nullptr, "CDISC3", "CSAY33", 12, 2},  {nullptr, "CDISC1", "CSAY28", 12, 4},
                 {"เงินคงเหลือ", nullptr, "CSAY34", 13, 2}, {"จำนวนหน่วย", nullptr, "CSAY29", 13, 4},
                 {"ยอดภาษี", nullptr, "CSAY35", 14, 2},    {nullptr, "CDISC2", "CSAY30", 14, 4},
                 {"รวมทั้งสิ้น", nullptr, "CSAY36", 15, 2}, {"จำนวนคงเหลือ", nullptr, "CSAY31", 15, 4}};
  for (const auto& a : amounts) {
    grid->addWidget(caption(a.caption ? t(a.caption) : setting(a.setting), nullptr, this), a.row, a.col);
    std::string v = a.var;
    // CSAY28, CSAY30 and CSAY33 are typed in. The other amounts are labels that show what the
    // window displays for them.
    if (v == "CSAY28" || v == "CSAY30" || v == "CSAY33") {
      field(a.var, a.row, a.col + 1, 1, Qt::AlignRight);
    } else {
      QLabel* l = label(a.var, a.row, a.col + 1);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  button(Button::Save, t("&บันทึก"), t("บันทึกข้อมูลการชั่ง"), 11, 6);
  // Cancel gives the entry up without validating the field the operator is in.
  button(Button::Cancel, t("&ยกเลิก"), t("ไม่บันทึกข้อมูล"), 12, 6)->setFocusPolicy(Qt::NoFocus);
  (void)text;

  // The pictures of the weighing shown, under the form; a click enlarges one.
  photoStrip_ = new QHBoxLayout;
  // The stretch must stay last, because drawPhotos inserts each thumbnail just before it; this
  // keeps the thumbnails packed to the left.
  photoStrip_->addStretch(1);
  grid->addLayout(photoStrip_, 16, 0, 1, 7);

  // The live weight of each configured scale, beside the form.
  live_ = new LiveWeightView(rt_, this);
  // The live weights take column 7 from row 0 down through 16 rows, beside the whole form.
  grid->addWidget(live_, 0, 7, 16, 1);

  // Function keys are window shortcuts that go through pressKey rather than press, so F7, F8 and
  // F10 get the extra handling there.
  for (const FunctionKey& k : functionKeys()) {
    auto* sc = new QShortcut(QKeySequence(k.key), this);
    sc->setContext(Qt::WindowShortcut);
    Button b = k.button;
    connect(sc, &QShortcut::activated, this, [this, b] { pressKey(b); });
  }
}

const std::vector<WeighingWindowView::FunctionKey>& WeighingWindowView::functionKeys() {
  // W and T stand for the row that still waits for its weight (weigh-in first).
  static const std::vector<FunctionKey> keys = {
      {Qt::Key_PageUp, Button::Prev},           {Qt::Key_PageDown, Button::Next},
      {Qt::CTRL | Qt::Key_Home, Button::First}, {Qt::CTRL | Qt::Key_End, Button::Last},
      {Qt::Key_F3, Button::Search},             {Qt::Key_F4, Button::Print},
      {Qt::Key_F5, Button::Two},                {Qt::Key_F6, Button::Single},
      {Qt::Key_F7, Button::WeighIn},            {Qt::Key_F8, Button::TareIn},
      {Qt::Key_F9, Button::Pending},            {Qt::Key_F10, Button::Save},
      {Qt::Key_F11, Button::Edit},              {Qt::Key_F12, Button::Direction},
      {Qt::CTRL | Qt::Key_Delete, Button::Delete}, {Qt::CTRL | Qt::Key_K, Button::Calc},
  };
  return keys;
}

// Copies the window's state into every widget; it runs after each press, exit, step and look-up.
// drawn_ records which generation of the window it reflects.
void WeighingWindowView::draw() {
  if (!w_) return;
  for (auto& [var, f] : fields_) {
    const weighing::FieldState& s = w_->field(var);
    // The field the operator is typing in keeps what was typed until it is left.
    if (!f->hasFocus() || !s.enabled || (!f->isModified() && f->entry().kind() != MaskedEntry::Kind::Number))
      f->setText874(w_->display(var));
    // A closed field looks read-only, not greyed.
    f->setReadOnly(!s.enabled);
    // Closed fields also drop out of the Tab order.
    f->setFocusPolicy(s.enabled ? Qt::StrongFocus : Qt::NoFocus);
    // The style is set in both cases, so the pink clears as soon as the window drops the flag.
    f->setStyleSheet(s.pink ? "QLineEdit { color: black; background: rgb(255,200,200); }"
                            : "QLineEdit { color: black; background: white; }");
  }
  for (auto& [var, l] : labels_) l->setText(qs(w_->display(var)));
  for (auto& [b, btn] : buttons_) btn->setEnabled(w_->enabled(b));
  // Direction 3 shows truckl.bmp; any other value shows truckr.bmp.
  direction_->setIcon(QIcon(sitePicture(rt_, w_->direction() == 3 ? "bitmaps\\truckl.bmp" : "bitmaps\\truckr.bmp")));
  drawPhotos();
  applyFocus();
  drawn_ = w_->generation();
}

// The thumbnails are made again only when the record shown has other pictures: reading
// four JPEGs on every key press would slow the typing down.
void WeighingWindowView::drawPhotos() {
  std::vector<std::filesystem::path> photos = w_->photos();
  // Compared as ordered lists of paths, so the same pictures in another order are built again.
  if (photos == photosShown_) return;
  photosShown_ = photos;
  // The old thumbnails are deleted outright, and their click connections go with them.
  for (QToolButton* b : thumbnails_) delete b;
  thumbnails_.clear();
  int n = 0;
  for (const std::filesystem::path& p : photos) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString("photo%1").arg(++n));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    QImageReader reader(QString::fromStdString(p.string()));
    // Decoded straight to at most 160 by 120 with the aspect ratio kept; a 1920 by 1080 picture is
    // read at 160 by 90.
    reader.setScaledSize(reader.size().scaled(160, 120, Qt::KeepAspectRatio));
    b->setIcon(QIcon(QPixmap::fromImage(reader.read())));
    b->setIconSize(QSize(160, 120));
    b->setToolTip(QString::fromStdString(p.filename().string()) + "\n" + t("คลิกเพื่อขยายภาพ"));
    QString file = QString::fromStdString(p.string());
    connect(b, &QToolButton::clicked, this, [this, file] { enlargePhoto(file); });
    photoStrip_->insertWidget(photoStrip_->count() - 1, b);
    thumbnails_.push_back(b);
  }
}

// A modal dialog on the stack that shows the picture at full size and shrinks it only when it
// would not fit.
void WeighingWindowView::enlargePhoto(const QString& file) {
  QDialog d(this);
  d.setObjectName("photoView");
  d.setWindowTitle(t("  ภาพจากกล้อง ") + QFileInfo(file).fileName());
  auto* layout = new QVBoxLayout(&d);
  auto* picture = new QLabel(&d);
  picture->setObjectName("photo");
  QPixmap full(file);
  // As large as it is, within the screen.
  QSize room = screen() ? screen()->availableSize() * 0.9 : QSize(1024, 768);
  if (full.width() > room.width() || full.height() > room.height()) full = full.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture->setPixmap(full);
  layout->addWidget(picture);
  auto* close = new QPushButton(t("&ปิด"), &d);
  connect(close, &QPushButton::clicked, &d, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  d.exec();
}

void WeighingWindowView::applyFocus() {
  // Only where the window sends it on purpose: a field the operator clicked into keeps it.
  if (w_->focusRequest() == focusApplied_) return;
  focusApplied_ = w_->focusRequest();
  const std::string& focus = w_->focus();
  QWidget* target = nullptr;
  // SAVE, WEIGHIN and WEIGHOUT name buttons. Any other name is looked up among the fields, and a
  // name that matches nothing leaves the focus alone.
  if (focus == "SAVE") target = buttons_[Button::Save];
  else if (focus == "WEIGHIN") target = buttons_[Button::WeighIn];
  else if (focus == "WEIGHOUT") target = buttons_[Button::WeighOut];
  else if (auto it = fields_.find(focus); it != fields_.end()) target = it->second;
  // focusApplied_ is already updated, so a disabled target is not retried on later draws; the
  // request is simply dropped.
  if (!target || !target->isEnabled()) return;
  if (target->hasFocus()) {
    // The target already has the focus: selecting its text lets the operator type over it.
    if (auto* f = qobject_cast<MaskedField*>(target)) f->selectAll();
    return;
  }
  target->setFocus(Qt::TabFocusReason);
}

bool WeighingWindowView::leaveFocusedField() {
  // A field left with a failed validation, or typed into and not yet left, is checked
  // before a button acts: nothing is saved past a code that was never looked up.
  if (!invalidField_.empty()) {
    // The focus goes back to the failed field before it is checked again, so a second failure
    // leaves the operator in it. A field that has since closed or become read-only no longer
    // counts, and the failure is forgotten.
    if (auto it = fields_.find(invalidField_); it != fields_.end() && it->second->isEnabled() && !it->second->isReadOnly()) {
      it->second->setFocus(Qt::OtherFocusReason);
      if (!left(invalidField_)) return false;
    }
    invalidField_.clear();
  }
  for (auto& [var, f] : fields_)
    if (f->hasFocus() && !f->isReadOnly() && f->modifiedSinceValidation()) return f->leave();
  return true;
}

void WeighingWindowView::pressKey(Button b) {
  if (!w_ || validating_) return;
  // F7 and F8 go to whichever weight button the window names: weightButton(false) for F7 and
  // weightButton(true) for F8.
  if (b == Button::WeighIn) b = w_->weightButton(false);
  else if (b == Button::TareIn) b = w_->weightButton(true);
  // A shortcut fires even when its button is disabled, so Save is checked here. Other keys go to
  // the window as they are.
  if (b == Button::Save && !w_->enabled(Button::Save)) return;
  press(b);
}

void WeighingWindowView::press(Button b, bool rightClick) {
  if (!w_ || validating_) return;
  // During an entry (step not 0), a button first leaves the focused field. Cancel, Calc and
  // Direction skip this, so they still work while a field would not pass its check.
  if (w_->step() != 0 && b != Button::Cancel && b != Button::Calc && b != Button::Direction && !leaveFocusedField())
    return;
  // The weigh buttons are bracketed by release and resume of the live view, and resume runs
  // whatever w_->press did.
  if (b == Button::WeighIn || b == Button::WeighOut) live_->release();
  w_->press(b, rightClick);
  if (b == Button::WeighIn || b == Button::WeighOut) live_->resume();
  draw();
  // The window decides when the dialog ends, and done is called only after the last draw.
  if (w_->closing()) done(QDialog::Accepted);
}

bool WeighingWindowView::left(const std::string& variable) {
  // Called from the field's validator. Re-entry during a check, a closed field and browsing (step
  // 0) all pass without being checked.
  if (!w_ || validating_) return true;
  const weighing::FieldState& s = w_->field(variable);
  if (!s.enabled || w_->step() == 0) return true;
  validating_ = true;
  MaskedField* f = fields_[variable];
  // Only what the operator typed goes back: the shown text carries the picture's rounding.
  if (f->isModified()) w_->type(variable, f->text874());
  // Cleared whether or not anything was typed, so the same text is not sent twice.
  f->setModified(false);
  bool ok = w_->leave(variable);
  validating_ = false;
  // A failure is remembered so that leaveFocusedField checks this field again before the next
  // button acts.
  invalidField_ = ok ? std::string() : variable;
  // Left by a click: the field takes the focus back itself when it failed, and the place
  // clicked keeps it when it passed.
  focusApplied_ = w_->focusRequest();
  draw();
  return ok;
}

// Like left, but the window moves on or back with advance, and that can end the dialog. It returns
// false without a check when the field is closed or the window is browsing.
bool WeighingWindowView::stepFrom(const std::string& variable, bool forward) {
  if (!w_ || validating_) return false;
  const weighing::FieldState& s = w_->field(variable);
  if (!s.enabled || w_->step() == 0) return false;
  validating_ = true;
  MaskedField* f = fields_[variable];
  if (f->isModified()) w_->type(variable, f->text874());
  f->setModified(false);
  bool ok = w_->advance(variable, forward);
  validating_ = false;
  invalidField_ = ok ? std::string() : variable;
  draw();
  if (w_->closing()) done(QDialog::Accepted);
  return ok;
}

// F2 on a code field: hands over what was typed and asks the window to look the code up; on
// failure the field gets the window's text back. Unlike left, it runs while browsing and on closed
// fields as well.
void WeighingWindowView::lookUpKey(const std::string& variable) {
  if (!w_ || validating_) return;
  validating_ = true;
  MaskedField* f = fields_[variable];
  if (f->isModified()) w_->type(variable, f->text874());
  f->setModified(false);
  bool ok = w_->lookUpKey(variable);
  validating_ = false;
  invalidField_ = ok ? std::string() : variable;
  if (!ok) f->setText874(w_->display(variable));
  draw();
}

void WeighingWindowView::keyPressEvent(QKeyEvent* e) {
  // Enter on a focused button presses it; elsewhere in the window Enter does nothing (the
  // fields use it to move on).
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    // QDialog would otherwise press its default button on Enter; here Enter presses only the
    // focused button.
    if (auto* b = qobject_cast<QAbstractButton*>(focusWidget()); b && b->isEnabled()) b->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

// w_ is set only for the length of exec, and the handlers' null checks cover any call after it.
void WeighingWindowView::run(weighing::WeighingWindow& w) {
  w_ = &w;
  build();
  draw();
  exec();
  w_ = nullptr;
}

// Returns whether a record was chosen; the work area stays wherever the list left it, chosen or
// not.
bool WeighingWindowView::chooseFromList(const weighing::ListSpec& listSpec) {
  RecordList list(rt_, listSpec, this);
  list.fill();
  list.exec();
  return list.chosen();
}

// Nothing is returned, because what counts is where the search and the moves in the list left the
// work area.
void WeighingWindowView::searchDialog(weighing::WeighingWindow& w, const weighing::ListSpec& listSpec) {
  RecordList list(rt_, listSpec, this);
  list.withSearch(w);
  list.fill();
  list.exec();
}

void WeighingWindowView::closeEvent(QCloseEvent* e) {
  // The close box is ignored during an entry.
  if (w_ && !w_->requestClose()) e->ignore();
  else QDialog::closeEvent(e);
}

void WeighingWindowView::reject() {
  // Escape: closes while browsing; during an entry asks whether to give it up.
  if (!w_) return QDialog::reject();
  // Escape during a check is swallowed, so the dialog cannot close while left or stepFrom is still
  // running.
  if (validating_) return;
  // When escape returns true the dialog closes; otherwise it is redrawn with whatever escape
  // changed.
  if (w_->escape()) {
    QDialog::reject();
    return;
  }
  draw();
}

}  // namespace kelvo::ui
