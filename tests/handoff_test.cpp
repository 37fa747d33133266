// Handing over to a program or to the system menu, each run in a forked child so that the
// replaced process image is a recording fake instead of the test.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "platform/platform.h"
#include "session/session.h"
#include "support/fixtures.h"

namespace {

using fixtures::TempDir;

struct Outcome {
    int status;           // exit status of the child
    std::string program;  // what the fake program recorded
    std::string menu;     // what the fake system menu recorded
    std::string errors;   // what the launcher wrote on standard error
};

// In a child: fill entry 0, launch it, and if that comes back hand over to the menu the way
// the launcher's main does.
Outcome launchInChild(const TempDir &card, const std::string &dir, const std::string &file,
                      const std::string &menu, const std::string &name = "")
{
    const std::string errors = card / "stderr.txt";
    pid_t child = fork();
    if (child == 0) {
        const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log < 0 || dup2(log, 2) < 0)
            _exit(98);
        setenv("CAROUSEL_SYSTEM_MENU", menu.c_str(), 1);
        resetCatalogue();
        copyText(Catalogue[0].dir, sizeof Catalogue[0].dir, dir.c_str());
        copyText(Catalogue[0].file, sizeof Catalogue[0].file, file.c_str());
        copyText(Catalogue[0].name, sizeof Catalogue[0].name, name.c_str());
        entryCount = dir.empty() ? 0 : 1;
        screenState = STATE_BROWSER;
        launchProgram(0);
        if (screenState != STATE_QUIT)
            _exit(99);  // a failed launch must leave the loop
        returnToSystemMenu();
        _exit(1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            fixtures::recordOf(card / "games/Puzzle.gpe"), fixtures::recordOf(card / "system/menu"),
            fixtures::readFile(errors)};
}

class HandoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::writeRecordingProgram(card / "games/Puzzle.gpe");
        fixtures::writeRecordingProgram(card / "system/menu");
        menu = card / "system/menu";
    }
    TempDir card;
    std::string menu;
};

TEST_F(HandoffTest, AStartedProgramGetsItsBareNameAsOnlyArgumentAndItsDirectory)
{
    Outcome out = launchInChild(card, card / "games/", "Puzzle.gpe", menu);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.program, "Puzzle.gpe\n1\n" + card.path() + "/games\n");
    EXPECT_EQ(out.menu, "") << "the menu must not run when the program started";
    EXPECT_EQ(out.errors, "");
}

// A twin on a FAT card is drawn by the name the driver lists and started by the one that leads
// to it: the program started is that one, under that name.
TEST_F(HandoffTest, ATwinStartsByTheNameThatLeadsToIt)
{
    fixtures::writeRecordingProgram(card / "games/??.gpe");
    Outcome out = launchInChild(card, card / "games/", "Puzzle.gpe", menu, "??");
    EXPECT_EQ(out.program, "Puzzle.gpe\n1\n" + card.path() + "/games\n");
    EXPECT_EQ(fixtures::recordOf(card / "games/??.gpe"), "");
    EXPECT_EQ(out.errors, "");
}

// A script named "-Snes.gpe" once reached its shell as "-Snes.gpe", read as options: it never
// ran, and the launcher was gone.
TEST_F(HandoffTest, ProgramsWhoseNamesBeginWithADashStartAsAnyOther)
{
    fixtures::writeRecordingProgram(card / "games/-Puzzle.gpe");
    fixtures::writeFile(card / "games/-Snes.gpe", "#!/bin/sh\npwd > snes.log\n", 0755);
    fixtures::writeFile(card / "games/--help.gpe", "#!/bin/sh\npwd > help.log\n", 0755);

    Outcome out = launchInChild(card, card / "games/", "-Puzzle.gpe", menu);
    EXPECT_EQ(fixtures::recordOf(card / "games/-Puzzle.gpe"),
              "-Puzzle.gpe\n1\n" + card.path() + "/games\n");
    struct Case {
        const char *file, *log;
    };
    for (const Case &c : {Case{"-Snes.gpe", "games/snes.log"}, Case{"--help.gpe", "games/help.log"}}) {
        out = launchInChild(card, card / "games/", c.file, menu);
        EXPECT_EQ(out.status, 0) << c.file;
        EXPECT_EQ(out.menu, "") << c.file;
        EXPECT_EQ(fixtures::readFile(card / c.log), card.path() + "/games\n") << c.file;
    }
}

// Each failed start says on standard error what it tried to start and why it failed.
TEST_F(HandoffTest, FailedLaunchesFallBackToTheSystemMenu)
{
    fixtures::writeFile(card / "games/Locked.gpe", "#!/bin/sh\nexit 0\n", 0644);
    // A same-named program in the launcher's own directory must not be started when the
    // entry's directory has gone.
    fixtures::writeRecordingProgram(card / "Puzzle.gpe");
    struct Case {
        const char *what;
        std::string dir, file;
        std::string error;
    };
    const std::string unable = "Unable to start " + card.path();
    const Case cases[] = {
        {"not executable", card / "games/", "Locked.gpe",
         unable + "/games/Locked.gpe: " + strerror(EACCES) + "\n"},
        {"missing file", card / "games/", "Gone.gpe",
         unable + "/games/Gone.gpe: " + strerror(ENOENT) + "\n"},
        {"missing directory", card / "vanished/", "Puzzle.gpe",
         unable + "/vanished/Puzzle.gpe: " + strerror(ENOENT) + "\n"},
        {"empty entry of an empty catalogue", "", "",
         "Unable to start a program: the card holds none\n"},
    };
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(card.path().c_str()), 0);
    for (const Case &c : cases) {
        unlink((card / "system/menu.log").c_str());
        Outcome out = launchInChild(card, c.dir, c.file, menu);
        EXPECT_EQ(out.status, 0) << c.what;
        EXPECT_EQ(out.program, "") << c.what;
        EXPECT_EQ(fixtures::recordOf(card / "Puzzle.gpe"), "") << c.what;
        EXPECT_EQ(out.menu, menu + "\n1\n" + card.path() + "/system\n") << c.what;
        EXPECT_EQ(out.errors, c.error) << c.what;
    }
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(HandoffTest, SystemMenuGetsItsFullPathAsArgumentAndItsOwnDirectory)
{
    Outcome out = launchInChild(card, "", "", menu);
    EXPECT_EQ(out.menu, menu + "\n1\n" + card.path() + "/system\n");
}

TEST_F(HandoffTest, AMenuThatCannotStartSaysWhatAndWhyAfterTheProgramsLine)
{
    fixtures::writeFile(card / "system/locked", "#!/bin/sh\nexit 0\n", 0644);
    struct Case {
        std::string menu;
        int reason;
    };
    for (const Case &c : {Case{card / "system/absent", ENOENT}, Case{card / "system/locked", EACCES}}) {
        Outcome out = launchInChild(card, card / "games/", "Gone.gpe", c.menu);
        EXPECT_EQ(out.menu, "") << c.menu;
        EXPECT_EQ(out.errors, "Unable to start " + card.path() + "/games/Gone.gpe: " +
                                  strerror(ENOENT) + "\nUnable to start the system menu " +
                                  c.menu + ": " + strerror(c.reason) + "\n")
            << c.menu;
    }
}

}  // namespace
