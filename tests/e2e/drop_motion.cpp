// A preload shim that swallows XTest's pointer moves: XTestFakeMotionEvent
// reports success and sends nothing, as a display server that ignores
// synthetic motion would. Loaded into tarnwick with LD_PRELOAD.

struct _XDisplay;

extern "C" __attribute__((visibility("default"))) int XTestFakeMotionEvent(_XDisplay* /*display*/, int /*screen*/,
                                                                          int /*x*/, int /*y*/,
                                                                          unsigned long /*delay*/) {
  return 1;
}
