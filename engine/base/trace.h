// The program-wide trace log: one flushed write per message, serialised between threads. Each
// thread also keeps the text of its last error, read by callers that have no log open.
#pragma once

#if defined(__MINGW32__)
// mingw-w64 builds use its C99 printf (__USE_MINGW_ANSI_STDIO), not the system's.
#define FX_PRINTF(a, b) __attribute__((format(gnu_printf, a, b)))
#elif defined(__GNUC__)
#define FX_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define FX_PRINTF(a, b)
#endif

bool fxOpenTraces(const char* path);
bool fxTracesOpened();
void fxCloseTraces();

void trc(const char* format, ...) FX_PRINTF(1, 2);    // "%08x: [%.3f] message"
void trc1(const char* format, ...) FX_PRINTF(1, 2);   // the message alone (line continuation)
void err(const char* format, ...) FX_PRINTF(1, 2);    // "#ERROR: " + prefixes + message
int errmsg(const char* format, ...) FX_PRINTF(1, 2);  // err, then the message on standard error

// The message of the last err or errmsg on the calling thread, without its line end, kept
// whether or not a log is open (cut at 4096 characters); "" when none since the last clear.
// Valid until the thread's next err.
const char* fxLastError();
void fxClearLastError();
