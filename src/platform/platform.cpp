// The console's fixed places and their desktop overrides; the bounded text copy.
#include "platform.h"

#include <stdlib.h>
#include <string.h>

static const char CONSOLE_STORAGE[] = "/mnt/";
static const char CONSOLE_BATTERY[] = "/dev/batt";
static const char CONSOLE_MENU[] = "/usr/gp2x/gp2xmenu";
static const char CONSOLE_MENU_DIR[] = "/usr/gp2x";

int copyText(char *dst, size_t size, const char *src)
{
    if (size == 0)
        return 1;
    size_t length = strlen(src);
    if (length >= size) {
        memcpy(dst, src, size - 1);
        dst[size - 1] = '\0';
        return 1;
    }
    memcpy(dst, src, length + 1);
    return 0;
}

int appendText(char *dst, size_t size, const char *src)
{
    size_t used = strlen(dst);
    if (used >= size)
        return 1;
    return copyText(dst + used, size - used, src);
}

static const char *overrideOr(const char *variable, const char *consoleValue)
{
    const char *value = getenv(variable);
    if (value == NULL || value[0] == '\0')
        return consoleValue;
    return value;
}

const char *storageRoot(void)
{
    static char root[PLATFORM_PATH_MAX];
    const char *value = overrideOr("CAROUSEL_STORAGE", CONSOLE_STORAGE);
    size_t length = strlen(value);
    int cut = copyText(root, sizeof root, value);
    if (!cut && value[length - 1] != '/')
        cut = appendText(root, sizeof root, "/");
    if (cut)
        copyText(root, sizeof root, CONSOLE_STORAGE);
    return root;
}

const char *batteryDevice(void)
{
    return overrideOr("CAROUSEL_BATTERY", CONSOLE_BATTERY);
}

const char *systemMenuPath(void)
{
    return overrideOr("CAROUSEL_SYSTEM_MENU", CONSOLE_MENU);
}

const char *systemMenuDir(void)
{
    static char dir[PLATFORM_PATH_MAX];
    const char *menu = getenv("CAROUSEL_SYSTEM_MENU");
    if (menu == NULL || menu[0] == '\0')
        return CONSOLE_MENU_DIR;
    const char *slash = strrchr(menu, '/');
    if (slash == NULL)
        return ".";
    if (slash == menu)
        return "/";
    size_t length = (size_t)(slash - menu);
    if (length >= sizeof dir)
        return CONSOLE_MENU_DIR;
    memcpy(dir, menu, length);
    dir[length] = '\0';
    return dir;
}
