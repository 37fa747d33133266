// A recording fake program: appends its argument 0, its argument count and its working
// directory, one per line, to "<its own path>.log", then exits 0.
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 5);
    if (length <= 0)
        return 1;
    self[length] = '\0';
    char log[PATH_MAX];
    snprintf(log, sizeof log, "%s.log", self);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == NULL)
        cwd[0] = '\0';
    FILE *out = fopen(log, "a");
    if (out == NULL)
        return 1;
    fprintf(out, "%s\n%d\n%s\n", argc > 0 ? argv[0] : "", argc, cwd);
    fclose(out);
    return 0;
}
