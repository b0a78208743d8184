// The page's files, built into the program from tool/web/assets: served from memory, never read
// from a folder at run time.
#pragma once

#include <string_view>

struct PageAsset {
    std::string_view path;  // as requested: "/" for the page, "/assets/NAME" for the rest
    std::string_view type;  // its media type
    std::string_view bytes;
};

// Null for a path that is none of them.
const PageAsset* FindPageAsset(std::string_view path);
