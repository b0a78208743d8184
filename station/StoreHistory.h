// The station store read as a history: its captures in the order of their first record's time,
// then their lines; with a range, only the blocks that meet it, found through the store's index,
// so that a day out of a year is read without reading the year.
#pragma once

#include "analysis/History.h"

#include <memory>
#include <string>

// The store at path, opened for reading; throws StoreError when it cannot be read.
std::unique_ptr<HistorySource> OpenStoreHistory(const std::string& path, const TimeRange& range);
