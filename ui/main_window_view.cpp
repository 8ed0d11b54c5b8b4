/*
 * Builds the Qt main window from the MainWindow presenter: menu bar, fixed button bar, status bar
 * and a central MainCanvas that paints the banner, picture, update text and credit line. Menu
 * actions, buttons and picture clicks go back to the presenter, and a click on the date or clock
 * asks it for the date-time settings. The window keeps the Num, Caps and Ins flags itself. A close
 * goes through the presenter's exit confirmation unless closeConfirmed marked it first, and an
 * accepted close quits the application.
 */
#include "ui/main_window_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "core/runtime.h"
#include "ui/bitmaps.h"
#include "ui/qt_text.h"

namespace kelvo::ui {

// The client area: patterned background, banner, main picture with its click areas,
// credit line, and the update text drawn over the picture.
class MainCanvas final : public QWidget {
 public:
  MainCanvas(Runtime& rt, MainWindow& presenter, QWidget* parent) : QWidget(parent), presenter_(presenter) {
    setObjectName("mainCanvas");
    picture_ = sitePicture(rt, "BitMaps\\MAIN.BMP");
    setMouseTracking(true);
  }

  // The picture's place: left at (W - 600) / 2, top at (H - 400) / 3, W and H the screen's.
  QRect pictureRect() const {
    QSize screen = this->screen() ? this->screen()->size() : size();
    int left = std::max(0, (std::min(screen.width(), width()) - 600) / 2);
    int top = std::max(50, (std::min(screen.height(), height()) - 400) / 3);
    return {left, top, 600, 400};
  }

 protected:
  // Later items paint over earlier ones, in this order: background, banner, picture, update text
  // 370 pixels down inside the picture, then the credit strip 10 pixels below it, centred on the
  // widget. A picture that did not load leaves the background showing.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QBrush(QColor(0, 64, 128), Qt::Dense6Pattern));
    QRect pic = pictureRect();
    QRect banner(pic.left(), pic.top() - 30, 600, 20);
    p.fillRect(banner, QColor(150, 0, 0));
    p.setPen(Qt::white);
    p.drawText(banner, Qt::AlignCenter, qs(presenter_.banner()));
    if (!picture_.isNull()) p.drawPixmap(pic.topLeft(), picture_);
    p.setPen(QColor(255, 255, 0));
    p.drawText(pic.left() + 20, pic.top() + 370, QString::fromStdString(MainWindow::updateText()));
    QRect credit((width() - 332) / 2, pic.top() + 410, 332, 19);
    p.fillRect(credit, QColor(255, 0, 0));
    p.drawText(credit, Qt::AlignCenter, qs(MainWindow::creditLine()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    QRect pic = pictureRect();
    if (e->button() == Qt::LeftButton && pic.contains(e->position().toPoint())) {
      // The presenter gets coordinates relative to the picture: with the picture at (212, 122), a
      // click at (312, 222) arrives as (100, 100).
      QPoint at = e->position().toPoint() - pic.topLeft();
      presenter_.clickPicture(at.x(), at.y());
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    setCursor(pictureRect().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 private:
  MainWindow& presenter_;
  QPixmap picture_;
};

namespace {
// A status bar label that runs something when clicked.
class ClickLabel final : public QLabel {
 public:
  ClickLabel(const QString& text, std::function<void()> onClick) : QLabel(text), onClick_(std::move(onClick)) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(40);
  }

 protected:
  // Any mouse button runs the callback, and the event is not passed on to QLabel.
  void mousePressEvent(QMouseEvent*) override {
    if (onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};
}  // namespace

MainWindowView::MainWindowView(Runtime& rt, MainWindow& presenter, QWidget* parent)
    : QMainWindow(parent), rt_(rt), presenter_(presenter), exitDialog_(rt, this) {
  setObjectName("mainWindow");
  setWindowTitle(qs(presenter_.title()));
  canvas_ = new MainCanvas(rt_, presenter_, this);
  setCentralWidget(canvas_);
  addEntries(menuBar(), presenter_.menu());
  buildButtons();
  buildStatusBar();
}

QRect MainWindowView::pictureRect() const { return canvas_->pictureRect(); }

// Menus and the menu bar take the same entries; Q is QMenu or QMenuBar.
template <class Q>
void MainWindowView::addEntries(Q* into, const std::vector<MenuEntry>& entries) {
  // A separator is checked first. An entry with children becomes a submenu filled by recursion,
  // and any other entry is taken as a leaf whose command is dereferenced.
  for (const MenuEntry& e : entries) {
    if (e.separator()) {
      into->addSeparator();
    } else if (!e.children.empty()) {
      QMenu* sub = into->addMenu(qs(e.label));
      sub->menuAction()->setStatusTip(qs(e.status));
      addEntries(sub, e.children);
    } else {
      QAction* a = into->addAction(qs(e.label));
      a->setStatusTip(qs(e.status));
      // The command and right are captured by value, so the action does not read the entries
      // vector after it is built.
      Command c = *e.command;
      int right = e.right;
      connect(a, &QAction::triggered, this, [this, right, c] { presenter_.choose(right, c); });
    }
  }
}

void MainWindowView::buildButtons() {
  QToolBar* bar = addToolBar(QStringLiteral("buttons"));
  bar->setObjectName("buttonBar");
  bar->setMovable(false);
  bar->setIconSize(QSize(30, 30));
  bool first = true;
  for (const ButtonEntry& b : presenter_.buttons()) {
    // The first flag keeps a group start from putting a separator at the very start of the bar.
    if (b.newGroup && !first) bar->addSeparator();
    first = false;
    auto* button = new QToolButton;
    button->setObjectName(QString::fromStdString(b.picture));
    button->setFixedSize(34, 34);
    button->setAutoRaise(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(qs(b.tooltip));
    button->setStatusTip(qs(b.status));
    QPixmap pic = sitePicture(rt_, "bitmaps\\" + b.picture);
    if (!pic.isNull()) button->setIcon(QIcon(pic));
    Command c = b.command;
    int right = b.right;
    connect(button, &QToolButton::clicked, this, [this, right, c] { presenter_.choose(right, c); });
    bar->addWidget(button);
  }
}

void MainWindowView::buildStatusBar() {
  QStatusBar* bar = statusBar();
  auto* credit = new QLabel(qs(MainWindow::creditLine()));
  credit->setAlignment(Qt::AlignCenter);
  bar->addWidget(credit, 1);
  // toggle binds a click handler to one member flag by reference, so clicking an indicator flips
  // the same flag its key does.
  auto toggle = [this](bool& state) {
    return [this, &state] {
      state = !state;
      refreshIndicators();
    };
  };
  num_ = new ClickLabel("Num", toggle(numOn_));
  caps_ = new ClickLabel("Caps", toggle(capsOn_));
  ins_ = new ClickLabel("Ins", toggle(insOn_));
  auto dateTimeSettings = [this] { presenter_.dateTimeSettings(); };
  date_ = new ClickLabel({}, dateTimeSettings);
  date_->setObjectName("date");
  clock_ = new ClickLabel({}, dateTimeSettings);
  clock_->setObjectName("clock");
  // All five labels are first sized for a date. The next loop narrows the three key indicators to
  // fit "Caps", so only the date and clock keep the wider width.
  for (QLabel* l : {num_, caps_, ins_, date_, clock_}) {
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 12);
    bar->addPermanentWidget(l);
  }
  for (QLabel* l : {num_, caps_, ins_}) l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("Caps")) + 16);
  // Date and clock are refreshed every second, and they are also set once below so they are not
  // blank until the first tick.
  connect(&tick_, &QTimer::timeout, this, [this] {
    date_->setText(QString::fromStdString(rt_.clock().today().display()));
    clock_->setText(QString::fromStdString(rt_.clock().time()));
  });
  tick_.start(1000);
  date_->setText(QString::fromStdString(rt_.clock().today().display()));
  clock_->setText(QString::fromStdString(rt_.clock().time()));
  refreshIndicators();
}

void MainWindowView::refreshIndicators() {
  auto look = [](QLabel* l, bool on) { l->setEnabled(on); };
  look(num_, numOn_);
  look(caps_, capsOn_);
  look(ins_, insOn_);
}

void MainWindowView::keyPressEvent(QKeyEvent* e) {
  // The flags are flipped by key presses this window receives; the real lock state of the keyboard
  // is never read. Any other key goes to QMainWindow.
  switch (e->key()) {
    case Qt::Key_NumLock: numOn_ = !numOn_; break;
    case Qt::Key_CapsLock: capsOn_ = !capsOn_; break;
    case Qt::Key_Insert: insOn_ = !insOn_; break;
    default: QMainWindow::keyPressEvent(e); return;
  }
  refreshIndicators();
}

void MainWindowView::closeConfirmed() {
  confirmed_ = true;
  close();
}

void MainWindowView::closeEvent(QCloseEvent* e) {
  // confirmed_ is set before quitting so that a later close event does not ask again. A refused
  // confirmation ignores the event, and the window stays open.
  if (confirmed_ || presenter_.confirmExit(exitDialog_)) {
    confirmed_ = true;
    e->accept();
    QCoreApplication::quit();  // the main window's close ends the event loop and so the run
  } else {
    e->ignore();
  }
}

}  // namespace kelvo::ui
