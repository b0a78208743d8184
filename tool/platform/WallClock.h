// The tool's own clock, for what only it can date (a station gone silent): local time in ISO 8601
// with the offset from UTC the system gives.
#pragma once

#include <chrono>
#include <string>

std::string LocalTimeText(std::chrono::system_clock::time_point when);
