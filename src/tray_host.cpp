#include "tray_host.h"

namespace tarnwick {

TrayHostStep TrayHostWatch::observe(bool shown, double now) {
  if (_seen) return TrayHostStep::nothing;
  if (shown) {
    _seen = true;
    return _told ? TrayHostStep::found : TrayHostStep::nothing;
  }
  if (_told || now - _started_at < GRACE_SECONDS) return TrayHostStep::nothing;
  _told = true;
  return TrayHostStep::tell_missing;
}

}  // namespace tarnwick
