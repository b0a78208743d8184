// The name an earlier capture is kept under before a new acquisition empties the capture file,
// and the choice among such names: platform-free, the program supplies the file's time and the move.
#pragma once

#include <functional>
#include <string>

// A moment of local time as the calendar writes it.
struct LocalStamp
{
    int year;
    int month;    // 1 to 12
    int day;
    int hour;
    int minute;
    int second;
};

// The name of the copy-th capture kept from name at stamp (its last write), in name's folder:
// "test.txt" gives "test-20260301-080005.txt" for the first copy, "test-20260301-080005-2.txt"
// for the second, and so on.
std::string KeptCaptureName(const std::string& name, const LocalStamp& stamp, unsigned copy);

enum class MoveResult {
    Moved,
    NameTaken,   // something of that name is there already; the next name is tried
    Failed,
};

// Moves the capture name away under the first of its kept names that move does not find taken.
// False when the move failed, or when every name up to a bound was taken.
bool KeepCapture(const std::string& name, const LocalStamp& stamp,
                 const std::function<MoveResult(const std::string& keptName)>& move);
