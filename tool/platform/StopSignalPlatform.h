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

// True when the request is only noted; false once the registered files are removed, and the program
// is to end as the request ends it by default. Safe inside a signal handler.
bool AnswerStopRequest();
