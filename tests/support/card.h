// A throwaway storage root for the catalogue suites.
#ifndef CAROUSEL_TEST_CARD_H
#define CAROUSEL_TEST_CARD_H

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace fixtures {

// A storage root in a fresh temporary directory under TMPDIR (or /tmp), removed with
// everything in it.
class Card {
public:
    Card() : root_(dir_.path() + "/") {}
    Card(const Card &) = delete;
    Card &operator=(const Card &) = delete;

    const std::string &root() const { return root_; }
    std::string path(const std::string &relative) const { return root_ + relative; }

    void file(const std::string &relative, const std::string &content = "") const
    {
        FILE *out = fopen(path(relative).c_str(), "wb");
        ASSERT_NE(out, nullptr) << relative;
        fwrite(content.data(), 1, content.size(), out);
        fclose(out);
    }
    void dir(const std::string &relative) const
    {
        ASSERT_EQ(mkdir(path(relative).c_str(), 0755), 0) << relative;
    }
    void link(const std::string &relative, const std::string &target) const
    {
        ASSERT_EQ(symlink(target.c_str(), path(relative).c_str()), 0) << relative;
    }

private:
    TempDir dir_;
    std::string root_;
};

}  // namespace fixtures

#endif
