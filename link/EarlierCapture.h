// Keeps the capture file of an earlier acquisition before a new one empties it.
#pragma once

// A non-empty file name is moved, in its folder, to its kept name after the local time of its last
// write (see KeptCapture). True when it has been kept or there is nothing to keep (no file, an
// empty one, a folder); false when it is there and cannot be kept (the folder refuses the move,
// the file is held open without delete sharing): then it is left as it is.
bool KeepEarlierCapture(const char* name);
