// Declarations of our own, written from what Tarnwick's macOS backend uses, so
// that it type-checks on machines without Apple's SDK. Not Apple's header.
#pragma once
typedef signed char BOOL;
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#define nil nullptr
#define Nil nullptr
extern "C" SEL sel_registerName(const char* name);
