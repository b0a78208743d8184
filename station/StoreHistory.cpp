/*
 * Plays the stored blocks that meet a range into a history target. The constructor numbers the
 * captures in the order the store lists them, and Feed turns each block's store id into that
 * number before handing on its bytes, so the indexes the target receives fit the list Names
 * returns.
 */
#include "station/StoreHistory.h"

#include "station/StationStore.h"

#include <map>

namespace {

class StoreHistory : public HistorySource
{
public:
    StoreHistory(const std::string& path, const TimeRange& range) : m_store(OpenStationStore(path, false)), m_range(range)
    {
        for (const StoredCapture& capture : m_store->Captures()) {
            // Taken before the push, the size is the place the name is about to get.
            m_index[capture.id] = static_cast<std::uint32_t>(m_names.size());
            m_names.push_back(capture.name);
        }
    }

    const std::vector<std::string>& Names() const override { return m_names; }

    // A block that does not go on from the one before begins its piece of a capture.
    void Feed(HistoryTarget& target) override
    {
        bool begun = false;
        std::uint32_t capture = 0;
        std::uint64_t nextLine = 0;
        m_store->ReadBlocks({m_range, std::nullopt},
                            [&](const StoredCapture& stored, const BlockSpan& span, const std::uint8_t* bytes,
                                std::size_t size) {
                                const std::uint32_t index = m_index.at(stored.id);
                                if (!begun || index != capture || span.firstLine != nextLine)
                                    target.BeginCapture(index, span.firstLine);
                                begun = true;
                                capture = index;
                                nextLine = span.firstLine + span.lineCount;
                                target.Feed(bytes, size);
                            });
    }

private:
    std::unique_ptr<StationStore> m_store;
    TimeRange m_range;
    std::vector<std::string> m_names;
    std::map<std::int64_t, std::uint32_t> m_index;
};

}  // namespace

std::unique_ptr<HistorySource> OpenStoreHistory(const std::string& path, const TimeRange& range)
{
    return std::make_unique<StoreHistory>(path, range);
}
