// Collects what the code under test writes to standard output.
#ifndef CAROUSEL_TEST_CAPTURE_H
#define CAROUSEL_TEST_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace fixtures {

// Everything written to file, read from its start; the file is closed.
inline std::string readAndClose(FILE *file)
{
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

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
        text_ += readAndClose(file_);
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
