#include "ui/weighing_window_view.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/runtime.h"
#include "storage/work_areas.h"
#include "ui/bitmaps.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

using weighing::Button;

namespace {

QString t(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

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
    connect(table_, &QTableWidget::cellClicked, this, [this](int r, int) { moveToRow(r); });
    resize(640, 420);
  }

  void withSearch(weighing::WeighingWindow& w) {
    search_->setVisible(true);
    connect(search_, &QLineEdit::editingFinished, this, [this, &w] {
      if (searching_) return;
      searching_ = true;
      w.PROCSEEKS(fromQt(search_->text()));
      fill();
      searching_ = false;
    });
  }

  bool chosen() const { return chosen_; }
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
        if (a->deleted()) item->setForeground(QColor(255, 0, 0));
        if (spec_.columns[c].rightAligned) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, static_cast<int>(c), item);
      }
      a->skip(1);
    }
    a->goTo(current);
    table_->selectRow(0);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == table_ && e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      WorkArea* a = area();
      if (!a) return false;
      long step = k->key() == Qt::Key_Down ? 1 : k->key() == Qt::Key_Up ? -1 : k->key() == Qt::Key_PageDown ? kRows
                  : k->key() == Qt::Key_PageUp ? -kRows : 0;
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        choose();
        return true;
      }
      if (step != 0) {
        a->skip(step);
        if (a->eof()) a->goBottom();
        fill();
        return true;
      }
    }
    return QDialog::eventFilter(o, e);
  }

 private:
  static constexpr int kRows = 15;
  WorkArea* area() { return workAreas(rt_).find(spec_.alias); }
  void moveToRow(int r) {
    if (r >= 0 && static_cast<std::size_t>(r) < rows_.size()) area()->goTo(rows_[static_cast<std::size_t>(r)]);
  }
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
  std::vector<std::uint32_t> rows_;
  bool chosen_ = false;
  bool searching_ = false;
};

// The print button: a right click prints the alternative ticket.
class PictureButton final : public QToolButton {
 public:
  using QToolButton::QToolButton;
  std::function<void()> rightClicked;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton && rightClicked && isEnabled()) {
      rightClicked();
      return;
    }
    QToolButton::mousePressEvent(e);
  }
};

}  // namespace

WeighingWindowView::WeighingWindowView(Runtime& rt, QWidget* parent) : QDialog(parent), rt_(rt), capture_(this) {
  setModal(true);
}

WeighingWindowView::~WeighingWindowView() = default;

QLineEdit* WeighingWindowView::fieldWidget(const std::string& variable) const {
  auto it = fields_.find(variable);
  return it == fields_.end() ? nullptr : it->second;
}

QAbstractButton* WeighingWindowView::buttonWidget(Button b) const {
  auto it = buttons_.find(b);
  return it == buttons_.end() ? nullptr : it->second;
}

void WeighingWindowView::build() {
  setWindowTitle(qs(w_->title()));
  auto* grid = new QGridLayout(this);
  auto field = [&](const char* var, int row, int col, int span = 1, Qt::Alignment align = Qt::AlignLeft) {
    auto* f = new QLineEdit(this);
    f->setAlignment(align);
    f->setObjectName(var);
    fields_[var] = f;
    grid->addWidget(f, row, col, 1, span);
    std::string name = var;
    connect(f, &QLineEdit::editingFinished, this, [this, name] { left(name); });
    return f;
  };
  auto label = [&](const char* var, int row, int col, int span = 1, const char* style = nullptr) {
    auto* l = caption(QString(), style, this);
    labels_[var] = l;
    grid->addWidget(l, row, col, 1, span);
    return l;
  };
  auto text = [&](const std::string& cp874) { return qs(cp874); };
  auto setting = [&](const char* v) { return qs(rt_.vars().text(v)); };
  auto button = [&](Button b, const QString& label, const QString& tip, int row, int col) {
    auto* btn = new QPushButton(label, this);
    btn->setToolTip(tip);
    buttons_[b] = btn;
    grid->addWidget(btn, row, col);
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
  direction_ = new QToolButton(this);
  direction_->setToolTip(t("ทิศทางวิ่งของรถ"));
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
  for (int i = 0; i < 12; ++i) {
    auto* b = new PictureButton(this);
    b->setIcon(QIcon(sitePicture(rt_, std::string("bitmaps\\") + pics[i].file)));
    b->setIconSize(QSize(34, 34));
    b->setToolTip(t(pics[i].tip));
    b->setObjectName(pics[i].file);
    Button which = pics[i].b;
    connect(b, &QToolButton::clicked, this, [this, which] { press(which); });
    if (which == Button::Print) b->rightClicked = [this] { press(Button::Print, true); };
    buttons_[which] = b;
    pictures->addWidget(b, i / 4, i % 4);
  }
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
    if (v == "CSAY28" || v == "CSAY30" || v == "CSAY33") {
      field(a.var, a.row, a.col + 1, 1, Qt::AlignRight);
    } else {
      QLabel* l = label(a.var, a.row, a.col + 1);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  auto* save = button(Button::Save, t("&บันทึก"), t("บันทึกข้อมูลการชั่ง"), 11, 6);
  button(Button::Cancel, t("&ยกเลิก"), t("ไม่บันทึกข้อมูล"), 12, 6);
  save->setDefault(false);
  save->setAutoDefault(false);
  (void)text;
}

void WeighingWindowView::draw() {
  if (!w_) return;
  for (auto& [var, f] : fields_) {
    const weighing::FieldState& s = w_->field(var);
    QString shown = qs(w_->display(var));
    if (!f->hasFocus() || !s.enabled) f->setText(shown);
    // A closed field looks read-only, not greyed.
    f->setReadOnly(!s.enabled);
    f->setFocusPolicy(s.enabled ? Qt::StrongFocus : Qt::NoFocus);
    f->setStyleSheet(s.pink ? "QLineEdit { color: black; background: rgb(255,200,200); }"
                            : "QLineEdit { color: black; background: white; }");
  }
  for (auto& [var, l] : labels_) l->setText(qs(w_->display(var)));
  for (auto& [b, btn] : buttons_) btn->setEnabled(w_->enabled(b));
  direction_->setIcon(QIcon(sitePicture(rt_, w_->direction() == 3 ? "bitmaps\\truckl.bmp" : "bitmaps\\truckr.bmp")));
  const std::string& focus = w_->focus();
  if (focus == "SAVE") {
    buttons_[Button::Save]->setFocus();
  } else if (auto it = fields_.find(focus); it != fields_.end() && !it->second->hasFocus()) {
    it->second->setFocus();
    it->second->selectAll();
  }
  drawn_ = w_->generation();
}

void WeighingWindowView::press(Button b, bool rightClick) {
  if (!w_ || validating_) return;
  w_->press(b, rightClick);
  draw();
  if (w_->closing()) done(QDialog::Accepted);
}

void WeighingWindowView::left(const std::string& variable) {
  if (!w_ || validating_) return;
  const weighing::FieldState& s = w_->field(variable);
  if (!s.enabled || w_->step() == 0) return;
  validating_ = true;
  QLineEdit* f = fields_[variable];
  // Only what the operator typed goes back: the shown text carries the picture's rounding.
  if (f->isModified()) w_->type(variable, fromQt(f->text()));
  f->setModified(false);
  bool ok = w_->leave(variable);
  validating_ = false;
  draw();
  if (!ok) {
    // A failed validation keeps the focus in the field.
    QTimer::singleShot(0, f, [f] {
      f->setFocus();
      f->selectAll();
    });
  }
}

void WeighingWindowView::run(weighing::WeighingWindow& w) {
  w_ = &w;
  build();
  draw();
  exec();
  w_ = nullptr;
}

bool WeighingWindowView::chooseFromList(const weighing::ListSpec& listSpec) {
  RecordList list(rt_, listSpec, this);
  list.fill();
  list.exec();
  return list.chosen();
}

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
  if (!w_ || w_->requestClose()) QDialog::reject();
}

}  // namespace kelvo::ui
