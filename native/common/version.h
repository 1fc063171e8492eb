// The product version, defined once: the uninstall registration shows its text and every program's
// version resource carries the text and its four numbers. Macros only, so that the resource compiler
// reads this file as well as C++ does.
//   text    "0.9.0-preview.2"   (major.minor.patch-preview.N)
//   numbers 0, 9, 0, 2          (major, minor, patch, N)
#pragma once

#define KLN_VERSION_MAJOR 0
#define KLN_VERSION_MINOR 9
#define KLN_VERSION_PATCH 0
#define KLN_VERSION_PREVIEW 2

#define KLN_VERSION_QUOTE_(x) #x
#define KLN_VERSION_QUOTE(x) KLN_VERSION_QUOTE_(x)

// Adjacent narrow literals; C++ widens them with L"" in front, the resource compiler joins them.
#define KLN_VERSION_TEXT                                                                   \
  KLN_VERSION_QUOTE(KLN_VERSION_MAJOR) "." KLN_VERSION_QUOTE(KLN_VERSION_MINOR) "."        \
  KLN_VERSION_QUOTE(KLN_VERSION_PATCH) "-preview." KLN_VERSION_QUOTE(KLN_VERSION_PREVIEW)
#define KLN_VERSION_NUMBERS KLN_VERSION_MAJOR, KLN_VERSION_MINOR, KLN_VERSION_PATCH, KLN_VERSION_PREVIEW
