// Collects what the code under test writes to standard output.
#ifndef CAROUSEL_TEST_CAPTURE_H
#define CAROUSEL_TEST_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace fixtures {

// Captures through the descriptor, as printf sees it, from construction to finish().
class StdoutCapture {
public:
    StdoutCapture()
    {
        fflush(stdout);
        file_ = tmpfile();
        saved_ = dup(STDOUT_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    std::string finish()
    {
        if (file_ == NULL)
            return text_;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        rewind(file_);
        char buffer[256];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file_)) > 0)
            text_.append(buffer, got);
        fclose(file_);
        file_ = NULL;
        return text_;
    }

private:
    FILE *file_;
    int saved_;
    std::string text_;
};

}  // namespace fixtures

#endif
