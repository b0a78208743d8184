// A CSV field (RFC 4180): as it stands, or quoted with its quotes doubled where it holds a comma, a
// quote or a line end.
#pragma once

#include <string>
#include <string_view>

std::string CsvField(std::string_view text);
