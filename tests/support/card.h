// A throwaway storage root for the catalogue suites.
#ifndef CAROUSEL_TEST_CARD_H
#define CAROUSEL_TEST_CARD_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fixtures {

// A storage root in a fresh temporary directory, removed with everything in it.
class Card {
public:
    Card()
    {
        char pattern[] = "/tmp/carousel-card-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made == NULL)
            ADD_FAILURE() << "mkdtemp failed";
        root_ = std::string(made ? made : "/nonexistent") + "/";
    }
    ~Card() { std::filesystem::remove_all(root_); }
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
    std::string root_;
};

}  // namespace fixtures

#endif
