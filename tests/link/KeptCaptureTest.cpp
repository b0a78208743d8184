// The names an earlier capture is kept under, and the choice of the first free one.
#include "link/KeptCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The kept name is the path without its extension, the stamp as eight and six digits, the copy
// number when it is above 1, then the extension. Year 999 must be padded to 0999, and copy 1 adds
// no suffix. The dots in "station.d" and "run.d" show that an extension is looked for only after
// the last path separator, whether backslash or slash.
TEST(KeptCaptureName, StampAndCopyNumberGoBetweenTheNameAndItsExtension)
{
    const struct {
        const char* name;
        LocalStamp stamp;
        unsigned copy;
        const char* kept;
    } cases[] = {
        {"test.txt", {2026, 3, 1, 8, 0, 5}, 1, "test-20260301-080005.txt"},
        {"test.txt", {2026, 12, 31, 23, 59, 59}, 2, "test-20261231-235959-2.txt"},
        {"test.txt", {999, 1, 2, 3, 4, 5}, 10, "test-09990102-030405-10.txt"},
        {"C:\\station.d\\test.txt", {2026, 3, 1, 8, 0, 5}, 1, "C:\\station.d\\test-20260301-080005.txt"},
        {"run.d/capture", {2026, 3, 1, 8, 0, 5}, 3, "run.d/capture-20260301-080005-3"},
        {"test.old.txt", {2026, 3, 1, 8, 0, 5}, 1, "test.old-20260301-080005.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptCaptureName(c.name, c.stamp, c.copy), c.kept) << c.name << " copy " << c.copy;
}

// The folder as the move finds it: names already there, and a move that fails outright.
struct Folder
{
    std::set<std::string> taken;
    bool refuses = false;
    std::vector<std::string> tried;

    // Records the attempt before deciding, so refused and taken names show up in tried as well.
    // The insert both tests and claims the name: its second member is false when the name was
    // already in the set.
    MoveResult Move(const std::string& keptName)
    {
        tried.push_back(keptName);
        if (refuses)
            return MoveResult::Failed;
        return taken.insert(keptName).second ? MoveResult::Moved : MoveResult::NameTaken;
    }
};

const LocalStamp kStamp = {2026, 3, 1, 8, 0, 5};

bool Keep(Folder& folder)
{
    return KeepCapture("test.txt", kStamp, [&](const std::string& keptName) { return folder.Move(keptName); });
}

TEST(KeepCapture, TakesTheFirstNameNotTakenAndNeverMovesTwice)
{
    Folder folder;
    // Copies 1 and 2 are taken, so the third try succeeds. Copy 4 is taken too, but must not be
    // reached.
    folder.taken = {"test-20260301-080005.txt", "test-20260301-080005-2.txt", "test-20260301-080005-4.txt"};
    ASSERT_TRUE(Keep(folder));
    EXPECT_EQ(folder.tried, (std::vector<std::string>{"test-20260301-080005.txt", "test-20260301-080005-2.txt",
                                                      "test-20260301-080005-3.txt"}));

    folder.tried.clear();
    // With nothing taken, the search has to start again at the unnumbered name.
    folder.taken.clear();
    ASSERT_TRUE(Keep(folder));
    EXPECT_EQ(folder.tried, std::vector<std::string>{"test-20260301-080005.txt"});
}

TEST(KeepCapture, AFailedMoveEndsTheSearchAndAFolderOfTakenNamesEndsIt)
{
    Folder refusing;
    refusing.refuses = true;
    EXPECT_FALSE(Keep(refusing));
    EXPECT_EQ(refusing.tried.size(), 1u) << "no other name is tried after a failure";

    std::size_t tries = 0;
    // Every name is reported taken, so this call returns only because the search has an upper
    // limit. The test asks for more than 100 tries without fixing the exact limit.
    EXPECT_FALSE(KeepCapture("test.txt", kStamp, [&](const std::string&) {
        ++tries;
        return MoveResult::NameTaken;
    }));
    EXPECT_GT(tries, 100u);
}

}  // namespace
