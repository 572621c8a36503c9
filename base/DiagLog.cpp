/*
 * Defines the shared sink pointer, null until a sink is installed.
 */
#include "base/DiagLog.h"

TDiagSink* DiagMonitor = nullptr;
