// Declarations of our own, written from Apple's documentation of the unified
// logging system for what the backend uses (os_log_create, os_log_with_type,
// os_log_type_t). Not Apple's header, where os_log_with_type is a macro over
// a compiler builtin; as a function it checks the same calls.
#pragma once
#include <cstdint>

#include "availability_marks.h"

extern "C" {
typedef struct os_log_s* os_log_t;
typedef uint8_t os_log_type_t;
enum : os_log_type_t {
  OS_LOG_TYPE_DEFAULT TW_MACOS(10.12) = 0x00,
  OS_LOG_TYPE_INFO TW_MACOS(10.12) = 0x01,
  OS_LOG_TYPE_DEBUG TW_MACOS(10.12) = 0x02,
  OS_LOG_TYPE_ERROR TW_MACOS(10.12) = 0x10,
  OS_LOG_TYPE_FAULT TW_MACOS(10.12) = 0x11
};
os_log_t os_log_create(const char* subsystem, const char* category) TW_MACOS(10.12);
void os_log_with_type(os_log_t log, os_log_type_t type, const char* format, ...) TW_MACOS(10.12);
}
