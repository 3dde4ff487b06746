/// @file
/// Export macro for the classes and records that cross the library boundary.
///
/// A shared build (Windows DLL or Linux shared object) defines
/// TRACKERCOMP_SHARED for everyone and TRACKERCOMP_BUILDING while the
/// library itself is compiled; a static build defines neither, so the macro
/// is empty and the same headers serve both.
#ifndef TRACKERCOMP_EXPORT_H
#define TRACKERCOMP_EXPORT_H

#if defined(TRACKERCOMP_SHARED)
#  if defined(_WIN32)
#    if defined(TRACKERCOMP_BUILDING)
#      define TRACKERCOMP_API __declspec(dllexport)
#    else
#      define TRACKERCOMP_API __declspec(dllimport)
#    endif
#  else
#    define TRACKERCOMP_API __attribute__((visibility("default")))
#  endif
#else
#  define TRACKERCOMP_API
#endif

#endif
