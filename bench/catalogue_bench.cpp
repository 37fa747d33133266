// How long the screen stays black at start: the catalogue build (scanStorage, every icon
// decoded, loadDescriptions) on a card, beside its floor, the same directories listed and stat-ed and
// the same companion files read and decoded by the plainest code. Runs alternate between the
// two so that both see the same warm caches and the same noise; medians are printed.
//
//     catalogue_bench CARD [RUNS]
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Phases {
    std::vector<double> walk, icons, descriptions, total;
    void add(double a, double b, double c)
    {
        walk.push_back(a);
        icons.push_back(b);
        descriptions.push_back(c);
        total.push_back(a + b + c);
    }
};

// What the floor found, to check that it did the same work as the launcher.
struct FloorCounts {
    int directories = 0, programs = 0;
};

bool isProgram(const char *name)
{
    const size_t n = strlen(name);
    if (n < 4 || name[n - 4] != '.')
        return false;
    return strcasecmp(name + n - 3, "gpe") == 0 || strcasecmp(name + n - 3, "gpu") == 0;
}

// The plainest walk that finds the same programs: readdir in whatever order the file system
// gives, one stat per visible entry, each directory once.
FloorCounts floorRun(const std::string &root, Phases &phases, std::vector<SDL_Surface *> &icons)
{
    FloorCounts counts;
    std::vector<std::pair<std::string, std::string>> programs;
    const double t0 = now();
    std::deque<std::string> queue{root};
    std::set<std::pair<dev_t, ino_t>> seen;
    struct stat status;
    if (stat(root.c_str(), &status) == 0)
        seen.insert({status.st_dev, status.st_ino});
    while (!queue.empty()) {
        const std::string dir = queue.front();
        queue.pop_front();
        counts.directories++;
        DIR *listing = opendir(dir.c_str());
        if (listing == nullptr)
            continue;
        while (dirent *entry = readdir(listing)) {
            if (isProgram(entry->d_name))
                programs.emplace_back(dir, entry->d_name);
            if (entry->d_name[0] == '.')
                continue;
            const std::string path = dir + entry->d_name;
            if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
                && seen.insert({status.st_dev, status.st_ino}).second)
                queue.push_back(path + "/");
        }
        closedir(listing);
    }
    counts.programs = (int)programs.size();
    const double t1 = now();
    for (const auto &p : programs) {
        const std::string stem = p.first + p.second.substr(0, p.second.size() - 3);
        SDL_Surface *icon = IMG_Load((stem + "png").c_str());
        icons.push_back(icon != nullptr ? icon : decodeDefaultIcon());
    }
    const double t2 = now();
    for (const auto &p : programs) {
        const std::string stem = p.first + p.second.substr(0, p.second.size() - 3);
        char line[ENTRY_DESCRIPTION_SIZE];
        if (FILE *file = fopen((stem + "des").c_str(), "r")) {
            if (fgets(line, sizeof line, file) == nullptr)
                line[0] = '\0';
            fclose(file);
        }
    }
    const double t3 = now();
    phases.add(t1 - t0, t2 - t1, t3 - t2);
    return counts;
}

void carouselRun(Phases &phases)
{
    resetCatalogue();
    const double t0 = now();
    scanStorage();
    const double t1 = now();
    deferIcons();
    for (int i = 0; i < entryCount; i++)
        decodeIconAhead(i);
    const double t2 = now();
    loadDescriptions();
    const double t3 = now();
    phases.add(t1 - t0, t2 - t1, t3 - t2);
}

void freeCatalogueIcons()
{
    for (int i = 0; i < entryCount; i++)
        SDL_FreeSurface(Catalogue[i].icon);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s CARD [RUNS]\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    if (root.back() != '/')
        root += '/';
    const int runs = argc > 2 ? atoi(argv[2]) : 21;
    setenv("CAROUSEL_STORAGE", root.c_str(), 1);

    Phases carousel, floor;
    FloorCounts counts;
    // One untimed round first: the page cache, the decoder's first use and the allocator
    // settle before anything is counted.
    for (int run = -1; run < runs; run++) {
        Phases c, f;
        std::vector<SDL_Surface *> icons;
        carouselRun(run < 0 ? c : carousel);
        freeCatalogueIcons();
        counts = floorRun(root, run < 0 ? f : floor, icons);
        for (SDL_Surface *icon : icons)
            SDL_FreeSurface(icon);
    }
    if (counts.directories != DirQueue.queueCount || counts.programs != entryCount) {
        fprintf(stderr, "the floor did other work: %d directories and %d programs, the launcher "
                "%d and %d\n", counts.directories, counts.programs, DirQueue.queueCount,
                entryCount);
        return 1;
    }

    const double c = median(carousel.total), f = median(floor.total);
    printf("catalogue build: %d directories, %d programs, median of %d runs\n",
           DirQueue.queueCount, entryCount, runs);
    printf("  %-18s %9s %9s\n", "", "carousel", "floor");
    printf("  %-18s %6.2f ms %6.2f ms\n", "walk", median(carousel.walk), median(floor.walk));
    printf("  %-18s %6.2f ms %6.2f ms\n", "icons", median(carousel.icons), median(floor.icons));
    printf("  %-18s %6.2f ms %6.2f ms\n", "descriptions", median(carousel.descriptions),
           median(floor.descriptions));
    printf("  %-18s %6.2f ms %6.2f ms   ratio %.2f\n", "total", c, f, c / f);
    return 0;
}
