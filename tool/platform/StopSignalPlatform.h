// What the stop module asks of each platform (StopSignalPosix.cpp, StopSignalWin32.cpp), and what its
// handlers ask of the module.
#pragma once

#include <cstddef>

// Room for a registered path and its terminating zero.
constexpr std::size_t kStopPathRoom = 4096;

// Once: the handlers of the requests, each of which asks AnswerStopRequest.
void InstallRequestHandlers();
void IgnoreBrokenPipes();
// Safe inside a signal handler.
void RemoveNow(const char* path);

// What a wait watches so as to end when a request has been noted: readable from then on (Posix),
// set from then on (Windows); none (-1, null) before the handlers are installed.
#ifdef _WIN32
void* StopNotedEvent();
#else
int StopNotedDescriptor();
#endif

// True when the request is only noted; false once the registered files are removed, and the program
// is to end as the request ends it by default. Safe inside a signal handler.
bool AnswerStopRequest();
