// The one place that includes Python.h for the module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_VERSION_HEX < 0x030B0000
#error "the _core module needs CPython 3.11 or later"
#endif
