#pragma once
// WebView2.h includes this header of the Windows SDK, which mingw-w64 does not
// ship; it only needs the token type that event registrations hand back.
#include <stdint.h>

#ifndef __eventtoken_h__
#define __eventtoken_h__
typedef struct EventRegistrationToken {
    int64_t value;
} EventRegistrationToken;
#endif
