#include "platform/qt/qt_app_events.h"

#include <QGuiApplication>
#include <QObject>


namespace tarnwick::x11 {

QtAppEvents::QtAppEvents() : _context(std::make_unique<QObject>()) {}

QtAppEvents::~QtAppEvents() = default;

void QtAppEvents::observe_did_become_active(std::function<void()> handler) {
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, _context.get(),
                   [this, handler = std::move(handler)](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive && handler) call_guarded(handler, _errors);
                   });
}

}  // namespace tarnwick::x11
