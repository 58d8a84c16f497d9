// The floor for any tray program built on Qt 6: a tray icon with a ten-row
// menu, opened once, and a one-second timer that sets the icon's tooltip.
// scripts/bench.sh runs it beside Tarnwick and reports Tarnwick's costs as
// ratios to this program's.
//
//   tarnwick_qt_floor ICON.png

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ICON.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  QMenu menu;
  for (int row = 1; row <= 10; ++row) menu.addAction(QStringLiteral("Row %1").arg(row));
  QAction* quit = menu.actions().last();
  quit->setText(QStringLiteral("Quit"));
  QObject::connect(quit, &QAction::triggered, &app, &QApplication::quit);

  QSystemTrayIcon tray(QIcon(QString::fromLocal8Bit(argv[1])));
  tray.setContextMenu(&menu);
  tray.show();

  // The menu is opened once, a second after start, and closed again.
  QTimer::singleShot(1000, &menu, [&menu] {
    menu.popup(QCursor::pos());
    QTimer::singleShot(500, &menu, [&menu] { menu.close(); });
  });

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &tray,
                   [&tray, &ticks] { tray.setToolTip(QStringLiteral("Floor %1").arg(++ticks)); });
  timer.start(1000);
  return QApplication::exec();
}
