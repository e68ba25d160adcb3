#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/startup_pages.h"

namespace jl {
namespace {

struct Resident {
    size_t readOnly = 0, writable = 0;  // kB of this executable's own mappings
};

Resident residentOfThisExecutable() {
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    Resident r;
    if (n <= 0) return r;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    size_t* into = nullptr;
    while (std::getline(smaps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, dev, inode, path;
        if (line.find('-') < line.find(' ') && (in >> range >> perms >> offset >> dev >> inode)) {
            in >> path;
            into = path == exe ? (perms[1] == 'w' ? &r.writable : &r.readOnly) : nullptr;
        } else if (into && line.rfind("Rss:", 0) == 0) {
            *into += std::stoul(line.substr(4));
        }
    }
    return r;
}

int written = 0;                                   // in the writable segment
const int kTable[8] = {3, 1, 4, 1, 5, 9, 2, 6};    // in a read-only one

TEST(StartupPages, HandsBackReadOnlyPagesAndKeepsWhatWasWritten) {
    written = 42;
    Resident before = residentOfThisExecutable();
    ASSERT_GT(before.readOnly, 0u) << "no mapping of the executable found";

    size_t released = releaseStartupPages();
    Resident after = residentOfThisExecutable();

    EXPECT_GT(released, 0u);
    EXPECT_LT(after.readOnly, before.readOnly);
    EXPECT_EQ(written, 42);  // data pages are not dropped: they would come back as the file has them
    std::vector<int> v(std::begin(kTable), std::end(kTable));
    std::sort(v.begin(), v.end());  // code and constants map back in as they are reached
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0), 31);
    EXPECT_EQ(v.front(), 1);
    std::ostringstream text;  // the libraries' code maps back in too
    text << std::hex << 48879 << ' ' << (getpid() > 0);
    EXPECT_EQ(text.str(), "beef 1");
    // Twice is harmless: the second time drops only what ran in between.
    EXPECT_GT(releaseStartupPages(), 0u);
    EXPECT_EQ(written, 42);
}

}  // namespace
}  // namespace jl
