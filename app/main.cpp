// kelvo: the weighbridge program. One optional argument, the configuration file name.
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "camera/cameras.h"
#include "core/runtime.h"
#include "devices/devices.h"
#include "devices/sounds.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/maintenance_commands.h"
#include "reports/report_functions.h"
#include "shell/command_dispatch.h"
#include "shell/configuration.h"
#include "shell/desktop_programs.h"
#include "shell/error_handler.h"
#include "shell/main_window.h"
#include "shell/font_choice.h"
#include "shell/settings_dialog.h"
#include "shell/system_date.h"
#include "shell/text_editor.h"
#include "shell/startup.h"
#include "shell/program_arguments.h"
#include "storage/expr/expressions.h"
#include "storage/storage_functions.h"
#include "storage/work_areas.h"
#include "tickets/ticket_functions.h"
#include "ui/code_table_views.h"
#include "ui/exchange_views.h"
#include "ui/fonts.h"
#include "ui/login_view.h"
#include "ui/main_window_view.h"
#include "ui/maintenance_view.h"
#include "ui/qt_printing.h"
#include "ui/translations.h"
#include "ui/report_views.h"
#include "printing/printers.h"
#include "reports/popcode_lookup.h"
#include "reports/report_dialogs.h"
#include "ui/settings_views.h"
#include "ui/timedated.h"
#include "ui/qt_error_dialog.h"
#include "ui/qt_launcher.h"
#include "ui/qt_messages.h"
#include "ui/qt_printing.h"
#include "ui/audit_list_view.h"
#include "ui/qt_snapshot_client.h"
#include "ui/qt_sound.h"
#include "ui/qt_text.h"
#include "ui/weighing_window_view.h"
#include "weighing/condition_rules.h"
#include "weighing/weighing_window.h"

namespace {

// Qt's complaints that say nothing to the user: a session without XDG_RUNTIME_DIR (Qt falls
// back to a private folder of its own) and a machine without a sound server (the sounds
// report their own failures). Everything else goes on to standard error as Qt prints it.
void quietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const char* const harmless[] = {"QStandardPaths: XDG_RUNTIME_DIR not set", "QStandardPaths: runtime directory",
                                         "pa_context_connect", "PulseAudioService: pa_context_connect"};
  if (type == QtWarningMsg || type == QtInfoMsg || type == QtDebugMsg)
    for (const char* h : harmless)
      if (message.startsWith(QLatin1String(h)) || message.contains(QLatin1String("pa_context_connect"))) return;
  std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

bool displayAvailable() {
  auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

class QtProgram final : public kelvo::ProgramUi {
 public:
  explicit QtProgram(kelvo::Runtime& rt) : rt_(rt), login_(rt) {}

  void makeDialogFont() override {
    QFont font(kelvo::ui::qs(rt_.vars().text("CFONT0")));
    font.setPointSizeF(kelvo::dialogFontPointSize(rt_.vars()));
    QApplication::setFont(font);
  }
  kelvo::LoginView& loginView() override { return login_; }
  void runMainWindow(kelvo::MainWindow& window) override {
    kelvo::ui::MainWindowView view(rt_, window);
    rt_.component<kelvo::CommandDispatch>().setCloser([&view] { view.close(); });
    // Without a window manager (a kiosk screen) maximising does nothing: fill the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) view.setGeometry(screen->availableGeometry());
    view.showMaximized();
    QTimer::singleShot(0, &view, [this] { kelvo::playEventSound(rt_, 2); });
    rt_.setEventLoopRunning(true);
    QApplication::exec();
    rt_.setEventLoopRunning(false);
    rt_.component<kelvo::CommandDispatch>().setCloser({});
  }

 private:
  kelvo::Runtime& rt_;
  kelvo::ui::QtLoginView login_;
};

// The file maintenance commands: index rebuild, backup, purge, restore, code table copies.
void provideMaintenance(kelvo::Runtime& rt) {
  using kelvo::CommandId;
  namespace m = kelvo::maintenance;
  auto& dispatch = rt.component<kelvo::CommandDispatch>();
  dispatch.provide(CommandId::FGINDEX, [&rt](const kelvo::Command&) {
    kelvo::ui::QtIndexRebuildWindow window(QApplication::activeWindow());
    m::runFileMaintenance(rt, window);
  });
  auto with = [&rt](void (*command)(kelvo::Runtime&, m::MaintenanceWindows&)) {
    return [&rt, command](const kelvo::Command&) {
      kelvo::ui::QtMaintenanceWindows windows(QApplication::activeWindow());
      command(rt, windows);
    };
  };
  dispatch.provide(CommandId::FGBACKUP, with(m::backUpWeighings));
  dispatch.provide(CommandId::FGDELETE, with(m::purgeWeighings));
  dispatch.provide(CommandId::FGRESTORE, with(m::restoreWeighings));
  dispatch.provide(CommandId::FCBACKUP, with(m::backUpCodeTables));
  dispatch.provide(CommandId::FCRESTORE, with(m::restoreCodeTables));
}

// The code table browser in management mode, one menu entry per table.
void provideCodeTables(kelvo::Runtime& rt) {
  rt.component<kelvo::CommandDispatch>().provide(kelvo::CommandId::POPCODE, [&rt](const kelvo::Command& c) {
    kelvo::ui::QtCodeTableWindows windows(QApplication::activeWindow());
    kelvo::browseCodeTable(rt, windows, kelvo::popcode_mode::kManage, c.arg, "");
  });
}

// The weighing window.
void provideWeighing(kelvo::Runtime& rt) {
  rt.component<kelvo::CommandDispatch>().provide(kelvo::CommandId::PROCESS, [&rt](const kelvo::Command&) {
    kelvo::ui::WeighingWindowView view(rt, QApplication::activeWindow());
    kelvo::weighing::runWeighingWindow(rt, view);
  });
}

// Printing: the printers every print goes through, the printer set-up and the audit trail list.
void providePrinting(kelvo::Runtime& rt, kelvo::printing::PrintService& printers) {
  kelvo::printing::printers(rt).use(&printers);
  rt.component<kelvo::CommandDispatch>().provide(kelvo::CommandId::PRNSET, [&printers](const kelvo::Command&) {
    printers.setup("PRINTING");
  });
  rt.component<kelvo::CommandDispatch>().provide(kelvo::CommandId::AUDITLIST, [&rt](const kelvo::Command&) {
    kelvo::ui::QtAuditListView view(rt, QApplication::activeWindow());
    kelvo::runAuditList(rt, view);
  });
}

// The reports: the weighing data report, the pending-vehicle report, the code table report.
void provideReports(kelvo::Runtime& rt) {
  using kelvo::CommandId;
  namespace r = kelvo::reports;
  auto& dispatch = rt.component<kelvo::CommandDispatch>();
  dispatch.provide(CommandId::REPORT, [&rt](const kelvo::Command&) {
    kelvo::ui::QtReportWindow window(QApplication::activeWindow());
    kelvo::ui::QtCodeTableWindows codeWindows(QApplication::activeWindow());
    r::PopcodeLookup lookup(codeWindows);
    r::runWeighingReport(rt, window, lookup);
  });
  dispatch.provide(CommandId::INREPORT, [&rt](const kelvo::Command&) { r::printPendingReport(rt); });
  dispatch.provide(CommandId::CODREPORT, [&rt](const kelvo::Command&) {
    kelvo::ui::QtCodeReportWindow window(QApplication::activeWindow());
    kelvo::ui::QtCodeTableWindows codeWindows(QApplication::activeWindow());
    r::PopcodeLookup lookup(codeWindows);
    r::runCodeTableReport(rt, window, lookup);
  });
}

// The settings commands: the settings dialog, the system date, the fonts, the text editor.
void provideSettings(kelvo::Runtime& rt) {
  using kelvo::CommandId;
  auto& dispatch = rt.component<kelvo::CommandDispatch>();
  dispatch.provide(CommandId::VARSET, [&rt](const kelvo::Command&) {
    kelvo::ui::QtSettingsWindow window(QApplication::activeWindow());
    kelvo::runSettings(rt, window);
  });
  dispatch.provide(CommandId::DTSET, [&rt](const kelvo::Command&) {
    kelvo::ui::QtDatePicker picker(QApplication::activeWindow());
    kelvo::ui::TimedatedService service;
    kelvo::setSystemDate(rt, picker, service);
  });
  dispatch.provide(CommandId::FONTSEL, [&rt](const kelvo::Command& c) {
    kelvo::ui::QtFontWindow window(QApplication::activeWindow());
    kelvo::chooseFont(rt, c.arg, window);
  });
  dispatch.provide(CommandId::TEXTEDIT, [&rt](const kelvo::Command&) {
    kelvo::ui::QtTextEditorWindow window(QApplication::activeWindow());
    kelvo::runTextEditor(rt, window);
  });
}

// The site transfer: the server window and the client's dialog.
void provideExchange(kelvo::Runtime& rt) {
  using kelvo::CommandId;
  auto& dispatch = rt.component<kelvo::CommandDispatch>();
  dispatch.provide(CommandId::FSERVER, [&rt](const kelvo::Command&) {
    kelvo::ui::QtServerWindow window(QApplication::activeWindow());
    kelvo::exchange::runTransferServer(rt, window);
  });
  dispatch.provide(CommandId::FCLIENT, [&rt](const kelvo::Command&) {
    kelvo::ui::QtClientWindows windows(QApplication::activeWindow());
    kelvo::exchange::runTransferClient(rt, windows);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is answered before anything is shown or any file is touched.
  if (int rc = kelvo::checkProgramArguments(argc, argv); rc >= 0) return rc;
  if (!displayAvailable()) {
    std::fprintf(stderr,
                 "kelvo: no display to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Start it from the desktop, or set QT_QPA_PLATFORM=offscreen for a test run.\n");
    return 2;
  }
  qInstallMessageHandler(quietQtMessages);
  kelvo::ui::installFontAliases(std::filesystem::path(
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString()) / "kelvo");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  kelvo::ui::installTranslations(app);  // Qt's print, file and font dialogs in Thai

  kelvo::SystemClock clock;
  kelvo::ui::QtMessages messages;
  kelvo::ui::DetachedLauncher spawn;
  kelvo::ui::QtErrorDialog errorDialog;
  kelvo::Runtime rt(kelvo::Platform{&clock, &messages, &errorDialog, nullptr});
  kelvo::DesktopLauncher launcher(rt, spawn);  // "Calc", "notepad" and the date settings by the site's names
  rt.attachLauncher(&launcher);
  errorDialog.setEditor(&launcher);

  // Quit in the error dialog: the tables are closed (which releases every lock) and the
  // program ends at once with the code, whatever windows are open.
  kelvo::installStandardErrorHandler(rt, "Error.log", [&rt](int code) {
    try {
      kelvo::workAreas(rt).closeAll();
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(code);
  });
  kelvo::installExpressions(rt);
  kelvo::registerStorageFunctions(rt);
  kelvo::tickets::registerTicketFunctions(rt);
  kelvo::reports::registerReportFunctions(rt);
  kelvo::ui::QtSound sound;
  rt.component<kelvo::Devices>().useSound(&sound);
  kelvo::ui::QtSnapshotClient cameras;
  rt.component<kelvo::camera::Cameras>().useClient(&cameras);

  kelvo::weighing::registerWeighingFunctions(rt);
  provideMaintenance(rt);
  provideCodeTables(rt);
  provideWeighing(rt);
  kelvo::ui::QtPrintService printService(rt);
  providePrinting(rt, printService);
  provideReports(rt);
  kelvo::ui::QtInputBox inputBox;
  rt.component<kelvo::reports::ReportServices>().inputBox = &inputBox;
  provideSettings(rt);
  provideExchange(rt);

  QtProgram ui(rt);
  std::optional<std::string_view> argument;
  if (argc > 1) argument = argv[1];
  try {
    return kelvo::runProgram(rt, argument, ui);
  } catch (const kelvo::ProgramExit& e) {
    return e.code();
  } catch (const kelvo::RuntimeError& e) {
    // An error no operation answered: the handler reports it and ends the program.
    rt.raise(e.description());
    return 1;
  }
}
