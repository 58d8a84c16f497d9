// Declarations of our own for the macOS type check. Not Apple's header.
#pragma once
#include <objc/runtime.h>
extern "C" void objc_msgSend(void);
