/* What the C side of the control header test offers the C++ side. */
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the C player's event callback saw, reached through the callback's context. */
struct VexoCEventSeen {
    LONG eventNumber;
    LONG firstArgument;
    LONG secondArgument;
    int calls;
};

/* 0 when every id of the header has its value, else the number of the first that has not. */
int vexoCFirstWrongId(void);
/* Sets the C player's callback on the filter's IDemuxCallback with seen as the context. */
HRESULT vexoCSetEventCallback(IUnknown* filter, struct VexoCEventSeen* seen);

#ifdef __cplusplus
}
#endif
